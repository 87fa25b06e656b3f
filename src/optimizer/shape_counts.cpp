/* The counting build's record of what the optimizer made: every operation
 * code stored into a form, every fx evaluator installed in a holder and every
 * compiled cell put into the pool, written by name at exit to the file named
 * by ZV_SHAPE_COUNTS ("op NAME", "fx NAME", "cell NAME", one a line,
 * appended). Compiled only with -DZV_SHAPE_COUNTS=ON; the hooks in the
 * accessors vanish otherwise. */
#ifdef ZV_SHAPE_COUNTS
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "core/opcodes.h"
#include "core/shape_counts.h"
#include "optimizer/cells/cells.h"
#include "optimizer/fx/fx_evaluators.h"

namespace {

/* (address, index) sorted by address: a store's value is looked up here */
struct addr_t {
  const void *a;
  int i;
  bool operator<(const addr_t &o) const { return a < o.a; }
};

bool started;
bool op_seen[65536];
bool fx_seen[NUM_FX];
addr_t fx_addrs[NUM_FX];
bool *cell_seen;
addr_t *cell_addrs;

/* "inplace-KIND NAME SLOTS" for a row whose column lists operands it
 * computes in place (SLOTS: their positions, 1-based, comma-separated; the
 * callee's body of a closure call, position 0, is not an operand slot). */
void write_in_place(FILE *f, const char *kind, const char *name, uint8_t operands) {
  if (!(operands & ~1u)) return;
  fprintf(f, "inplace-%s %s ", kind, name);
  const char *sep = "";
  for (int i = 1; i < 8; i++)
    if (operands & (1u << i)) {
      fprintf(f, "%s%d", sep, i);
      sep = ",";
    }
  fputc('\n', f);
}

void write_counts(void) {
  const char *path = getenv("ZV_SHAPE_COUNTS");
  if (!path || !*path) return;
  FILE *f = fopen(path, "a");
  if (!f) return;
  /* with ZV_SHAPE_NAMES set, every name too ("all-op NAME" ...), and the
   * rows that compute operands in place ("inplace-op NAME SLOTS" ...) */
  bool all = getenv("ZV_SHAPE_NAMES") != nullptr;
  for (int op = 0; op < NUM_OPS; op++) {
    if (op_seen[op]) fprintf(f, "op %s\n", op_names[op]);
    if (all) fprintf(f, "all-op %s\n", op_names[op]);
    if (all) write_in_place(f, "op", op_names[op], op_in_place_operands[op]);
  }
  for (int i = 0; i < NUM_FX; i++) {
    if (fx_seen[i]) fprintf(f, "fx %s\n", fx_evaluators[i].name);
    if (all) fprintf(f, "all-fx %s\n", fx_evaluators[i].name);
    if (all) write_in_place(f, "fx", fx_evaluators[i].name, fx_evaluators[i].in_place);
  }
  for (int i = 0; i < cell_names_count; i++) {
    if (cell_seen[i]) fprintf(f, "cell %s\n", cell_names[i].name);
    if (all) fprintf(f, "all-cell %s\n", cell_names[i].name);
    if (all) write_in_place(f, "cell", cell_names[i].name, cell_names[i].in_place);
  }
  fclose(f);
}

void start(void) {
  started = true;
  for (int i = 0; i < NUM_FX; i++) fx_addrs[i] = {reinterpret_cast<const void *>(fx_evaluators[i].f), i};
  std::sort(fx_addrs, fx_addrs + NUM_FX);
  cell_seen = static_cast<bool *>(calloc(size_t(cell_names_count), sizeof(bool)));
  cell_addrs = static_cast<addr_t *>(calloc(size_t(cell_names_count), sizeof(addr_t)));
  for (int i = 0; i < cell_names_count; i++) cell_addrs[i] = {cell_names[i].address, i};
  std::sort(cell_addrs, cell_addrs + cell_names_count);
  atexit(write_counts);
}

int find(const addr_t *table, int n, const void *a) {
  const addr_t *end = table + n;
  const addr_t *p = std::lower_bound(table, end, addr_t{a, 0});
  return (p != end && p->a == a) ? p->i : -1;
}

} // namespace

void shape_count_op(unsigned op) {
  if (!started) start();
  op_seen[op & 0xffff] = true;
}

void shape_count_word(const void *w) {
  if (!w) return;
  if (!started) start();
  int i = find(fx_addrs, NUM_FX, w);
  if (i >= 0) fx_seen[i] = true;
}

void shape_count_pool(zv_scheme *sc) {
  if (!started) start();
  for (int32_t r = 0; r < CELL_POOL_SIZE && sc->opts[r]; r++)
    for (int s = 0; s < CELL_SLOTS; s++) {
      int i = find(cell_addrs, cell_names_count, sc->opts[r]->v[s].obj);
      if (i >= 0) cell_seen[i] = true;
    }
}
#endif
