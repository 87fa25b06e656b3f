/* Debugging aids for a host or a debugger: is a pointer a live cell of this
 * interpreter, and printouts of the let chain, the evaluation history and
 * the evaluation stack on stderr. Each accepts a damaged or foreign pointer
 * without dereferencing it blindly. */
#include "core/debug.h"

#include <stdio.h>
#include <string.h>

#include "core/error.h"
#include "core/heap.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "core/stacks.h"
#include "data/strings.h"
#include "io/printer.h"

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

/* Writes obj's display form to stderr, cut to len characters when len is
 * positive: the printer's, once start-up has made the printer's record of
 * this interpreter; before that, its type and address. A pointer that is no
 * live cell of this interpreter is named, not read. */
static void write_display(zv_scheme *sc, zv_pointer obj, zv_int len) {
  if (!zv_is_valid(sc, obj)) {
    fprintf(stderr, "#<invalid %p>", static_cast<void *>(obj));
    return;
  }
  if (!sc->circle_info) {
    fprintf(stderr, "#<%s %p>", type_names[type(obj)], static_cast<void *>(obj));
    return;
  }
  zv_pointer text = (len > 0) ? object_to_truncated_string(sc, obj, len) : object_to_string(sc, obj, false);
  fwrite(string_value(text), 1, size_t(string_length(text)), stderr);
}

static inline bool is_valid_let(zv_scheme *sc, zv_pointer p) { return zv_is_valid(sc, p) && is_let(p); }

static void show_let(zv_scheme *sc) {
  /* Lets never form a cycle through their outlets, but a damaged chain
   * might: Brent's check (a pointer left behind at power-of-two distances)
   * ends the walk when the chain comes back to it. */
  zv_pointer saved = nullptr;
  int64_t power = 1, steps = 0;
  for (zv_pointer e = sc->curlet; is_valid_let(sc, e) && e != saved; e = e->object.envr.nxt) {
    if (e == sc->owlet)
      fprintf(stderr, "(owlet): ");
    else if (has_flag(e, T_FUNCLET)) {
      fprintf(stderr, "(");
      write_display(sc, e->object.envr.edat.efnc.function, 0);
      fprintf(stderr, " funclet): ");
    } else if (e == sc->shadow_rootlet)
      fprintf(stderr, "(shadow rootlet): ");
    write_display(sc, e, 0);
    fprintf(stderr, "\n");
    if (++steps == power) {
      saved = e;
      power *= 2;
      steps = 0;
    }
  }
}

/* An open let's printing method may raise. */
void zv_show_let(zv_scheme *sc) {
  if (sc) guard_entry(sc, [=] { show_let(sc); });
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
  zv_pointer p = cdr(code);
  for (int32_t i = 0; i < size && zv_is_valid(sc, p) && is_pair(p); i++, p = cdr(p)) {
    fprintf(stderr, "%d: ", i);
    write_display(sc, car(p), 80);
    fprintf(stderr, "\n");
  }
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
