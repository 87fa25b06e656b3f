/* The typed-implementation interface from a C host: set implementations of
 * several kinds on a host function and get them back; a kind never set, and
 * an object that is not a C function, give NULL. Exits 0 when all hold. */
#include "host_check.h"

static zv_pointer scale(zv_scheme *sc, zv_pointer args) {
  return zv_make_real(sc, 2.0 * zv_real(zv_car(args)));
}
static zv_double scale_d_d(zv_double x) { return 2.0 * x; }
static zv_double scale_d_dd(zv_double x, zv_double y) { return 2.0 * x * y; }
static zv_int scale_i_i(zv_int x) { return 2 * x; }
static zv_pointer scale_p_p(zv_scheme *sc, zv_pointer p) { return zv_make_real(sc, 2.0 * zv_real(p)); }
static bool scale_b_p(zv_pointer p) { return zv_is_real(p); }
static zv_double scale_d_v(void *v) { return v ? 1.0 : 0.0; }
static zv_int scale_i_7p(zv_scheme *sc, zv_pointer p) { (void)sc; return zv_integer(p); }

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  /* the definer returns the name; the implementations go on the function it binds */
  zv_pointer name = zv_define_typed_function(sc, "scale", scale, 1, 0, false, "(scale x) is 2x", NULL);
  zv_pointer f = zv_name_to_value(sc, "scale");
  zv_set_d_d_function(sc, name, scale_d_d); /* not a C function: ignored */

  CHECK(zv_d_d_function(f) == NULL);
  zv_set_d_d_function(sc, f, scale_d_d);
  zv_set_d_dd_function(sc, f, scale_d_dd);
  zv_set_i_i_function(sc, f, scale_i_i);
  zv_set_p_p_function(sc, f, scale_p_p);
  zv_set_b_p_function(sc, f, scale_b_p);
  zv_set_d_v_function(sc, f, scale_d_v);
  zv_set_i_7p_function(sc, f, scale_i_7p);

  CHECK(zv_d_d_function(f) == scale_d_d);
  CHECK(zv_d_dd_function(f) == scale_d_dd);
  CHECK(zv_i_i_function(f) == scale_i_i);
  CHECK(zv_p_p_function(f) == scale_p_p);
  CHECK(zv_b_p_function(f) == scale_b_p);
  CHECK(zv_d_v_function(f) == scale_d_v);
  CHECK(zv_i_7p_function(f) == scale_i_7p);
  CHECK(zv_d_d_function(f)(1.5) == 3.0);
  CHECK(zv_real(zv_p_p_function(f)(sc, zv_make_real(sc, 2.0))) == 4.0);

  /* kinds never set */
  CHECK(zv_d_function(f) == NULL);
  CHECK(zv_d_ddd_function(f) == NULL);
  CHECK(zv_i_ii_function(f) == NULL);
  CHECK(zv_p_pp_function(f) == NULL);
  CHECK(zv_i_iii_function(f) == NULL);

  /* a later setting of a kind replaces the earlier one; NULL too */
  zv_set_d_d_function(sc, f, NULL);
  CHECK(zv_d_d_function(f) == NULL);
  CHECK(zv_d_dd_function(f) == scale_d_dd);

  /* the function still runs through its generic entry */
  CHECK(zv_real(zv_eval_c_string(sc, "(scale 1.25)")) == 2.5);

  /* the built-ins carry theirs; other objects carry none */
  zv_pointer plus = zv_name_to_value(sc, "+");
  CHECK(zv_d_dd_function(plus) != NULL);
  CHECK(zv_i_iii_function(zv_name_to_value(sc, "max")) != NULL);
  CHECK(zv_d_d_function(zv_make_integer(sc, 3)) == NULL);
  zv_set_d_d_function(sc, zv_make_integer(sc, 3), scale_d_d); /* ignored */
  CHECK(zv_p_p_function(zv_eval_c_string(sc, "(lambda (x) x)")) == NULL);

  zv_free(sc);
  if (failures == 0) printf("typed implementations from C: ok\n");
  return failures == 0 ? 0 : 1;
}
