/* The debugging edges of an interpreter's life: zv_repl, a minimal
 * read-eval-print loop on the process's standard input and output (outside
 * the interpreter's ports), and zv_decode_bt, which copies a debugger's saved
 * backtrace "gdb.txt" to standard output with every cell pointer in it named. */
#include <stdio.h>
#include <string.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/error.h"
#include "io/ports.h"

/* ---- read-eval-print loop ---- */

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

/* ---- backtrace decoder ---- */

static const char bold_text[] = "\033[1m";
static const char unbold_text[] = "\033[22m";

/* The name under which the record knows p, or null. */
static const char *named_value(zv_scheme *sc, zv_pointer p) {
  const struct {
    zv_pointer value;
    const char *name;
  } names[] = {{sc->value, "value"},
               {sc->args, "args"},
               {sc->code, "code"},
               {sc->cur_code, "cur_code"},
               {sc->curlet, "curlet"},
               {sc->nil, "()"},
               {sc->T, "#t"},
               {sc->F, "#f"},
               {eof_object, "eof_object"},
               {sc->undefined, "undefined"},
               {sc->unspecified, "unspecified"},
               {sc->no_value, "no_value"},
               {sc->unused, "#<unused>"},
               {sc->symbol_table, "symbol_table"},
               {sc->rootlet, "rootlet"},
               {sc->zv_let, "*zv*"},
               {sc->unlet, "unlet"},
               {sc->error_port, "error_port"},
               {sc->owlet, "owlet"},
               {sc->standard_input, "*stdin*"},
               {sc->standard_output, "*stdout*"},
               {sc->standard_error, "*stderr*"},
               {sc->else_symbol, "else_symbol"},
               {sc->input_port, "current-input-port"},
               {sc->output_port, "current-output-port"},
               {sc->stack, "stack"}};
  for (const auto &n : names)
    if (n.value && p == n.value) return n.name;
  return nullptr;
}

/* p is a symbol of the table, the global value of one, a character, a small
 * integer or a heap cell. */
static bool is_decodable(zv_scheme *sc, zv_pointer p) {
  zv_pointer *buckets = sc->symbol_table->object.vector.elements.objects;
  zv_int n = sc->symbol_table->object.vector.length;
  for (zv_int i = 0; i < n; i++)
    for (zv_pointer x = buckets[i]; x && is_pair(x); x = cdr(x)) {
      zv_pointer sym = car(x);
      if (sym == p) return true;
      if (has_flag(sym, T_GLOBAL)) {
        zv_pointer slot = global_slot(sym);
        if (slot && type(slot) == T_SLOT && slot_value(slot) == p) return true;
      }
    }
  for (int c = 0; c < 256; c++)
    if (chars[c] == p) return true;
  for (int i = 0; i < NUM_SMALL_INTS; i++)
    if (small_ints[i] == p) return true;
  for (int64_t i = 0; i < sc->heap_size; i++)
    if (sc->heap[i] == p) return true;
  return false;
}

/* The object's printed text, cut to 80 characters, and its source line. */
static void write_object_text(zv_scheme *sc, zv_pointer p) {
  zv_pointer s = object_to_truncated_string(sc, p, 80);
  fprintf(stdout, "%s%s%s", bold_text, string_value(s), unbold_text);
  if (is_pair(p) && pair_has_location(p)) {
    uint64_t loc = pair_location(p);
    uint32_t line = location_line(loc);
    int32_t file = int32_t(location_file(loc));
    if (line != 0 && file <= sc->file_names_top && sc->file_names && sc->file_names[file])
      fprintf(stdout, " %s(%s[%u])%s", bold_text, string_value(sc->file_names[file]), line, unbold_text);
  }
}

/* Writes the annotation of p; false when p is nothing the decoder knows (the
 * caller then copies the text as it stands). */
static bool annotate_pointer(zv_scheme *sc, zv_pointer p, bool space) {
  const char *sp = space ? " " : "";
  if (reinterpret_cast<void *>(p) == reinterpret_cast<void *>(sc)) {
    fprintf(stdout, "%s%s[zv]%s", sp, bold_text, unbold_text);
    return true;
  }
  if (const char *name = named_value(sc, p)) {
    fprintf(stdout, "%s%s[sc->%s]%s%s", sp, bold_text, name, unbold_text, sp);
    if (zv_is_valid(sc, p)) {
      fputc(' ', stdout);
      write_object_text(sc, p);
    }
    return true;
  }
  if (is_decodable(sc, p)) {
    fputs(sp, stdout);
    if (zv_is_valid(sc, p)) write_object_text(sc, p);
    return true;
  }
  return false;
}

extern "C" const char *zv_decode_bt(zv_scheme *sc) {
  FILE *fp = fopen("gdb.txt", "r");
  if (!fp) return "";
  bool old_stop = sc->stop_at_error;
  sc->stop_at_error = false;
  fseek(fp, 0, SEEK_END);
  long size = ftell(fp);
  rewind(fp);
  if (size < 0) size = 0;
  block_t *b = mallocate(sc, size_t(size) + 1);
  char *bt = reinterpret_cast<char *>(b->dx.data);
  if (fread(bt, 1, size_t(size), fp) < size_t(size)) {
    fclose(fp);
    liberate(sc, b);
    sc->stop_at_error = old_stop;
    return " oops ";
  }
  bt[size] = '\0';
  fclose(fp);

  bool in_string = false;
  for (long i = 0; i < size; i++) {
    fputc(bt[i], stdout);
    if (bt[i] == '"' && (i == 0 || bt[i - 1] != '\\')) {
      in_string = !in_string;
      continue;
    }
    if (in_string || bt[i] != '=' || i >= size - 8) continue;
    long start = i + 1;
    bool space = (bt[start] == ' ');
    long hex = space ? start + 1 : start;
    if (bt[hex] != '0' || bt[hex + 1] != 'x') continue;
    void *vp = nullptr;
    if (sscanf(bt + start, "%p", &vp) != 1 || !vp) continue;
    long k = hex + 2;
    while (k < size && digits[uint8_t(bt[k])] < 16) k++;
    /* a pointer printed with its C string is left as it is */
    if (k + 1 < size && bt[k] == ' ' && bt[k + 1] == '"') continue;
    if (annotate_pointer(sc, reinterpret_cast<zv_pointer>(vp), space)) i = k - 1;
  }
  liberate(sc, b);
  sc->stop_at_error = old_stop;
  return "";
}
