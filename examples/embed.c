/* A C host: defines a C function, calls it from Scheme, reads the result. */
#include <stdio.h>
#include <string.h>
#include "zv.h"

void GL_update(void) {} /* every host supplies this hook; the evaluator calls it */

/* (vowels text): how many of text's bytes are vowels */
static zv_pointer vowels(zv_scheme *sc, zv_pointer args) {
  zv_pointer text = zv_car(args);
  if (!zv_is_string(text)) return zv_wrong_type_arg_error(sc, "vowels", 1, text, "a string");
  zv_int count = 0;
  for (zv_int i = 0; i < zv_string_length(text); i++)
    if (memchr("aeiouAEIOU", zv_string(text)[i], 10)) count++;
  return zv_make_integer(sc, count);
}

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  zv_define_function(sc, "vowels", vowels, 1, 0, false, "(vowels text) counts text's vowels");
  const char *code = "(+ (vowels \"embedded\") (vowels \"Scheme\"))";
  zv_pointer result = zv_eval_c_string(sc, code);
  int ok = zv_is_integer(result);
  if (ok) printf("%s => %lld\n", code, (long long)zv_integer(result));
  zv_free(sc);
  return ok ? 0 : 1;
}
