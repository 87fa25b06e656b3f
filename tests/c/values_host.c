/* The differential runner's host: `zv-values-host FILE...` loads each file
 * in turn as `zv FILE...` does (the same output, an error that nothing
 * catches reported on stderr and ending the run with status 1), with host C
 * functions of every kind defined that give several values through a call
 * of values:
 *   (hv-safe x [y [z]])   safe         (hv-typed ...)      typed
 *   (hv-semisafe ...)     semisafe     (hv-unsafe ...)     unsafe
 *   (hv-unsafe-typed ...) unsafe typed (hv-star x (y 'w))  safe function*
 * each giving its arguments as values (one argument x gives x and w), and
 * (hv-call f arg...), safe, which applies f to the args and gives f's
 * values; and two safe functions with typed implementations that the
 * optimizer's compiled forms call directly: (hd-p x), x's value as a real
 * (0.0 for what is not a real number), and (hd-pd x d), that plus d. The
 * generated programs call them by these names. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include "zv.h"

void GL_update(void) {}

/* the built-in values, kept from start-up: a program may rebind the name */
static zv_int values_loc;

static zv_pointer give_values(zv_scheme *sc, zv_pointer args) {
  if (zv_is_null(sc, zv_cdr(args))) args = zv_list(sc, 2, zv_car(args), zv_make_symbol(sc, "w"));
  return zv_call(sc, zv_gc_protected_at(sc, values_loc), args);
}

static zv_pointer give_values_star(zv_scheme *sc, zv_pointer args) {
  return zv_call(sc, zv_gc_protected_at(sc, values_loc), args);
}

static zv_pointer call_given(zv_scheme *sc, zv_pointer args) { return zv_call(sc, zv_car(args), zv_cdr(args)); }

static zv_double real_of(zv_pointer x) { return zv_is_real(x) ? zv_real(x) : 0.0; }
static zv_double hd_p(zv_pointer x) { return real_of(x); }
static zv_double hd_pd(zv_pointer x, zv_double d) { return real_of(x) + d; }
static zv_pointer g_hd_p(zv_scheme *sc, zv_pointer args) { return zv_make_real(sc, hd_p(zv_car(args))); }
static zv_pointer g_hd_pd(zv_scheme *sc, zv_pointer args) {
  return zv_make_real(sc, hd_pd(zv_car(args), real_of(zv_cadr(args))));
}

static void define_functions(zv_scheme *sc) {
  values_loc = zv_gc_protect(sc, zv_name_to_value(sc, "values"));
  zv_pointer sig = zv_eval_c_string(sc, "'(#t #t #t #t)");
  zv_int sig_loc = zv_gc_protect(sc, sig);
  zv_define_safe_function(sc, "hv-safe", give_values, 1, 2, false, "(hv-safe x [y [z]]): its arguments as values");
  zv_define_typed_function(sc, "hv-typed", give_values, 1, 2, false, "typed hv-safe", sig);
  zv_define_semisafe_typed_function(sc, "hv-semisafe", give_values, 1, 2, false, "semisafe hv-safe", sig);
  zv_define_function(sc, "hv-unsafe", give_values, 1, 2, false, "unsafe hv-safe");
  zv_define_unsafe_typed_function(sc, "hv-unsafe-typed", give_values, 1, 2, false, "unsafe typed hv-safe", sig);
  zv_define_safe_function_star(sc, "hv-star", give_values_star, "x (y 'w)", "(hv-star x (y 'w)): x and y as values");
  zv_define_safe_function(sc, "hv-call", call_given, 1, 0, true, "(hv-call f arg...): f's values");
  zv_define_safe_function(sc, "hd-p", g_hd_p, 1, 0, false, "(hd-p x): x as a real");
  zv_set_d_p_function(sc, zv_name_to_value(sc, "hd-p"), hd_p);
  zv_define_safe_function(sc, "hd-pd", g_hd_pd, 2, 0, false, "(hd-pd x d): x as a real, plus d");
  zv_set_d_pd_function(sc, zv_name_to_value(sc, "hd-pd"), hd_pd);
  zv_gc_unprotect_at(sc, sig_loc);
}

static void error_port_char(zv_scheme *sc, uint8_t c, zv_pointer port) {
  (void)sc;
  (void)port;
  fputc(c, stderr);
}

/* false after an error reported in the file, or when it cannot be read
 * (told in the words of the zv program) */
static int load_file(zv_scheme *sc, const char *name) {
  zv_int before = zv_reported_errors(sc);
  zv_pointer result = zv_load(sc, name);
  if (zv_reported_errors(sc) != before) return 0;
  if (result) return 1;
  zv_pointer written = zv_object_to_string(sc, zv_make_string(sc, name), true);
  struct stat st;
  if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) {
    fprintf(stderr, "zv: load: %s is a directory\n", zv_string(written));
    return 0;
  }
  errno = 0;
  FILE *f = fopen(name, "r");
  if (f) fclose(f);
  fprintf(stderr, "zv: load: %s %s\n", strerror(errno ? errno : ENOENT), zv_string(written));
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fputs("usage: zv-values-host FILE...\n", stderr);
    return 2;
  }
  zv_scheme *sc = zv_init();
  if (!sc) {
    fputs("zv: out of memory\n", stderr);
    return 2;
  }
  zv_pointer errp = zv_open_output_function(sc, error_port_char);
  zv_int errp_loc = zv_gc_protect(sc, errp);
  zv_set_current_error_port(sc, errp);
  define_functions(sc);
  int status = 0;
  for (int i = 1; i < argc && status == 0; i++) status = load_file(sc, argv[i]) ? 0 : 1;
  zv_set_current_error_port(sc, zv_f(sc));
  zv_gc_unprotect_at(sc, errp_loc);
  zv_free(sc);
  return status;
}
