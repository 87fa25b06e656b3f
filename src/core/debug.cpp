/* Debugging aids for a host or a debugger: is a pointer a live cell of this
 * interpreter, and printouts of the let chain, the evaluation history and
 * the evaluation stack on stderr. Each accepts a damaged or foreign pointer
 * without dereferencing it blindly. */
#include "core/debug.h"

#include <stdio.h>
#include <string.h>

#include "core/heap.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "core/stacks.h"

/* ---- validity ---- */

bool zv_is_valid(zv_scheme *sc, zv_pointer arg) {
  if (!sc || !arg) return false;
  uintptr_t a = reinterpret_cast<uintptr_t>(arg);
  if (a % alignof(zv_cell) != 0) return false;
  /* A pointer into a heap chunk is read only when it is on a cell boundary. */
  for (heap_block_t *hb = sc->heap_blocks; hb; hb = hb->next) {
    if (intptr_t(a) >= hb->start && intptr_t(a) < hb->end) {
      uintptr_t offset = a - uintptr_t(hb->start);
      if (offset % sizeof(zv_cell) != 0) return false;
      uint8_t t = arg->tf.type_field;
      if (t == T_FREE || t >= NUM_TYPES) return false;
      if (is_unheap(arg)) return true;  /* made permanent where it stands */
      int64_t loc = hb->offset + int64_t(offset / sizeof(zv_cell));
      return loc < sc->heap_size && sc->heap[loc] == arg;
    }
  }
  /* Outside the chunks: a permanent cell, or a big cell refilling a heap slot. */
  uint8_t t = arg->tf.type_field;
  if (t == T_FREE || t >= NUM_TYPES) return false;
  if (is_unheap(arg)) return true;
  int64_t loc = reinterpret_cast<zv_big_cell *>(arg)->big_hloc;
  return loc >= 0 && loc < sc->heap_size && sc->heap[loc] == arg;
}

bool is_h_optimized(zv_pointer p) {
  if (!p || low_type_bits(p) != OPTIMIZED_PAIR_SFLAG) return false;
  opcode_t op = optimize_op(p);
  return is_hop_twin(op);
}

/* ---- printing ---- */

/* The text that stands for obj in these printouts: its type and address.
 * This is where the printer's display form goes once the printer exists. */
static const char *display_text(zv_scheme *sc, zv_pointer obj, char *buf, size_t size) {
  if (!zv_is_valid(sc, obj))
    snprintf(buf, size, "#<invalid %p>", static_cast<void *>(obj));
  else
    snprintf(buf, size, "#<%s %p>", type_names[type(obj)], static_cast<void *>(obj));
  return buf;
}

/* display_text cut to at most len bytes, ending in "..." when cut. */
static const char *truncated_text(zv_scheme *sc, zv_pointer obj, size_t len, char *buf, size_t size) {
  display_text(sc, obj, buf, size);
  if (strlen(buf) > len && len >= 3 && len < size) memcpy(buf + len - 3, "...", 4);
  return buf;
}

static inline bool is_valid_let(zv_scheme *sc, zv_pointer p) { return zv_is_valid(sc, p) && is_let(p); }

void zv_show_let(zv_scheme *sc) {
  if (!sc) return;
  char buf1[128], buf2[128];
  /* Lets never form a cycle through their outlets, but a damaged chain
   * might: Brent's check (a pointer left behind at power-of-two distances)
   * ends the walk when the chain comes back to it. */
  zv_pointer saved = nullptr;
  int64_t power = 1, steps = 0;
  for (zv_pointer e = sc->curlet; is_valid_let(sc, e) && e != saved; e = e->object.envr.nxt) {
    if (e == sc->owlet)
      fprintf(stderr, "(owlet): ");
    else if (has_flag(e, T_FUNCLET))
      fprintf(stderr, "(%s funclet): ", display_text(sc, e->object.envr.edat.efnc.function, buf1, sizeof(buf1)));
    else if (e == sc->shadow_rootlet)
      fprintf(stderr, "(shadow rootlet): ");
    fprintf(stderr, "%s\n", display_text(sc, e, buf2, sizeof(buf2)));
    if (++steps == power) {
      saved = e;
      power *= 2;
      steps = 0;
    }
  }
}

void zv_show_history(zv_scheme *sc) {
  if (!sc) return;
  zv_pointer code = sc->cur_code;
  if (code == sc->history_sink || !zv_is_valid(sc, code) || !is_pair(code)) {
    fprintf(stderr, "history diabled\n");
    return;
  }
  fprintf(stderr, "history:\n");
  int32_t size = int32_t(sc->history_size);
  if (size < 0) size = 0;
  bool old_openlets = sc->has_openlets, old_stop_at_error = sc->stop_at_error;
  sc->has_openlets = false;
  sc->stop_at_error = false;
  char buf[128];
  zv_pointer p = cdr(code);
  for (int32_t i = 0; i < size && zv_is_valid(sc, p) && is_pair(p); i++, p = cdr(p))
    fprintf(stderr, "%d: %s\n", i, truncated_text(sc, car(p), 80, buf, sizeof(buf)));
  sc->has_openlets = old_openlets;
  sc->stop_at_error = old_stop_at_error;
  fprintf(stderr, "\n");
}

void zv_show_stack(zv_scheme *sc) {
  if (!sc) return;
  fprintf(stderr, "stack:\n");
  if (!sc->stack_start) return;
  int64_t depth = stack_depth(sc);
  if (depth > int64_t(sc->stack_size)) depth = sc->stack_size;  /* a damaged top reads no further than the array */
  for (int64_t frame = depth / FRAME_WORDS - 1; frame >= 0; frame--)
    fprintf(stderr, "  %s\n", op_name(word_to_op(sc->stack_start[frame * FRAME_WORDS + 3])));
}
