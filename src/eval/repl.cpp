/* zv_repl: a minimal read-eval-print loop on the process's standard input
 * and output, outside the interpreter's ports. Each line is evaluated as
 * (write LINE) at top level; an error is reported and the loop goes on. */
#include <stdio.h>

#include "core/scheme.h"

extern "C" void zv_repl(zv_scheme *sc) {
  char line[512];
  char text[1024];
  for (;;) {
    fputs("\n> ", stdout);
    fflush(stdout);
    if (!fgets(line, sizeof line, stdin)) {
      fputc('\n', stdout);
      if (ferror(stdin)) fputs("read error on stdin\n", stderr);
      return;
    }
    if (line[0] == '\n' && line[1] == '\0') continue;
    /* a 511-byte line always fits: 7 bytes of "(write " and ")" around it */
    snprintf(text, sizeof text, "(write %s)", line);
    zv_eval_c_string(sc, text);
  }
}
