/* Compiling from a C host: zv_optimize, zv_optimize_nr and zv_float_optimize
 * on protected holders in the rootlet. NULL for a non-pair; an entry runs
 * its chain on every call until the next compile, reading its variables
 * afresh, and a variable that changed kind gives the general path's value.
 * Exits 0 when all hold. */
#include "host_check.h"

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  zv_set_curlet(sc, zv_rootlet(sc));
  zv_define_variable(sc, "n", zv_make_integer(sc, 40));
  zv_define_variable(sc, "x", zv_make_real(sc, 1.25));
  zv_pointer n = zv_make_symbol(sc, "n");
  zv_pointer sum = holder(sc, "'(+ n 2)");

  CHECK(zv_optimize(sc, n) == NULL);
  CHECK(zv_optimize(sc, zv_make_integer(sc, 1)) == NULL);
  CHECK(zv_float_optimize(sc, zv_nil(sc)) == NULL);

  zv_pfunc f = zv_optimize(sc, sum);
#if ZV_OPTIMIZER
  CHECK(f != NULL);
  if (f) {
    CHECK(zv_integer(f(sc)) == 42);
    zv_symbol_set_value(sc, n, zv_make_integer(sc, 100));
    CHECK(zv_integer(f(sc)) == 102); /* the variable is read at each run */
    zv_symbol_set_value(sc, n, zv_make_real(sc, 0.5));
    CHECK(zv_is_real(f(sc)) && zv_real(f(sc)) == 2.5); /* changed kind: the general path's value */
    zv_symbol_set_value(sc, n, zv_make_integer(sc, 9223372036854775807LL));
    CHECK(zv_is_real(f(sc)) && zv_real(f(sc)) == 9223372036854775809.0);
    zv_symbol_set_value(sc, n, zv_make_integer(sc, 1));
    CHECK(zv_integer(f(sc)) == 3);
  }
  zv_pfunc g = zv_optimize_nr(sc, sum);
  CHECK(g != NULL);
  if (g) g(sc);

  zv_float_function d = zv_float_optimize(sc, holder(sc, "'x"));
  CHECK(d != NULL);
  if (d) {
    CHECK(d(sc) == 1.25);
    zv_symbol_set_value(sc, zv_make_symbol(sc, "x"), zv_make_real(sc, -3.5));
    CHECK(d(sc) == -3.5);
  }
#else
  CHECK(f == NULL);
#endif
  zv_free(sc);
  if (failures) return 1;
  printf("compiling from C: ok\n");
  return 0;
}
