/* The error exit and the warning printer. Until the catch machinery and the
 * printer exist, an error is recorded in the record and unwinds straight to
 * the innermost jump point. */
#include "eval/error.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/cell.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/scratch.h"
#include "data/lists.h"
#include "data/strings.h"

/* The text of a symbol's name, or a placeholder for anything else. */
static const char *error_type_name(zv_pointer type) {
  if (type && type->tf.type_field == T_SYMBOL && type->object.sym.name &&
      type->object.sym.name->object.string.svalue)
    return type->object.sym.name->object.string.svalue;
  return "#<unknown error type>";
}

/* ---- stable error info ----
 * The raisers hand zv_error permanent scratch lists that the next error
 * refills, holding wrapper cells from rings that the next few temporaries
 * reuse (and whose text may belong to the caller). What a handler is given
 * must not change under it: such a list is copied, and each wrapper in it
 * becomes a cell of its own. */

static bool in_ring(zv_pointer ring, int n, zv_pointer p) {
  for (int i = 0; i < n && ring; i++, ring = cdr(ring))
    if (car(ring) == p) return true;
  return false;
}

/* One of the lent integer, real or string wrappers. */
static bool is_wrapper_cell(zv_scheme *sc, zv_pointer p) {
  if (!p || in_heap(p)) return false;
  switch (type(p)) {
  case T_STRING: return in_ring(sc->string_wrappers, STRING_WRAPPERS, p);
  case T_INTEGER: return in_ring(sc->integer_wrappers, INTEGER_WRAPPERS, p);
  case T_REAL: return in_ring(sc->real_wrappers, REAL_WRAPPERS, p);
  default: return false;
  }
}

static zv_pointer stable_cell(zv_scheme *sc, zv_pointer p) {
  if (!is_wrapper_cell(sc, p)) return p;
  switch (type(p)) {
  case T_STRING: return make_string_with_length(sc, p->object.string.svalue, p->object.string.length);
  case T_INTEGER: return zv_make_integer(sc, p->object.number.integer_value);
  default: return zv_make_real(sc, p->object.number.real_value);
  }
}

/* info itself when nothing in it can change behind a handler's back; else a
 * copy of its pairs (a cycle stays a cycle, a dotted tail is shared) whose
 * wrapper elements are copied too. Allocates with the collector off. */
static zv_pointer stable_error_info(zv_scheme *sc, zv_pointer info) {
  if (!info || !is_pair(info)) return stable_cell(sc, info);

  /* Count the distinct pairs; a cyclic list re-enters itself at index mu. */
  zv_pointer slow = info, fast = info;
  bool cyclic = false;
  while (is_pair(fast) && is_pair(cdr(fast))) {
    slow = cdr(slow);
    fast = cdr(cdr(fast));
    if (slow == fast) {
      cyclic = true;
      break;
    }
  }
  zv_int n = 0, mu = -1;
  if (cyclic) {
    zv_pointer a = info, b = slow;
    for (mu = 0; a != b; mu++) {
      a = cdr(a);
      b = cdr(b);
    }
    n = mu + 1;
    for (zv_pointer c = cdr(a); c != a; c = cdr(c)) n++;
  } else
    for (zv_pointer p = info; is_pair(p); p = cdr(p)) n++;

  bool needed = false;
  zv_pointer p = info;
  for (zv_int i = 0; i < n && !needed; i++, p = cdr(p)) needed = is_unheap(p) || is_wrapper_cell(sc, car(p));
  if (!needed) return info;

  zv_pointer head = sc->nil, last = nullptr, reentry = nullptr;
  p = info;
  for (zv_int i = 0; i < n; i++, p = cdr(p)) {
    zv_pointer q = cons(sc, stable_cell(sc, car(p)), sc->nil);
    if (i == mu) reentry = q;
    if (last)
      set_cdr(last, q);
    else
      head = q;
    last = q;
  }
  set_cdr(last, cyclic ? reentry : p);
  return head;
}

/* An allocation that fails while info is being copied raises again; the
 * nested raise must not copy, and must give back the collector switch. */
static thread_local struct {
  zv_scheme *sc;
  bool gc_off;
} copying_info = {nullptr, false};

/* ---- raising ---- */

zv_pointer zv_error(zv_scheme *sc, zv_pointer type, zv_pointer info) {
  /* An error raised inside a collection (by a host method or an allocation
   * failure) leaves the collector's state consistent before unwinding. */
  gc_abandon(sc);

  /* Release the reusable argument list last handed out. */
  if (sc->current_safe_list > 0) {
    zv_pointer lst = sc->safe_lists[sc->current_safe_list];
    if (lst && is_pair(lst)) clear_flag(lst, T_IN_USE);
    sc->current_safe_list = 0;
  }

  /* Out of memory, the copy would allocate where allocation just failed;
   * that error's info holds only constant texts anyway. */
  if (copying_info.sc == sc) {
    sc->gc_off = copying_info.gc_off;
    copying_info.sc = nullptr;
  } else if (sc->heap_size > 0 && !(type && type == sc->out_of_memory_symbol)) {
    copying_info.sc = sc;
    copying_info.gc_off = sc->gc_off;
    sc->gc_off = true;
    type = stable_cell(sc, type);
    info = stable_error_info(sc, info);
    sc->gc_off = copying_info.gc_off;
    copying_info.sc = nullptr;
  }

  sc->value = type;
  if (sc->error_type && is_slot(sc->error_type)) sc->error_type->object.slt.val = type;
  if (sc->error_data && is_slot(sc->error_data)) sc->error_data->object.slt.val = info;

  if (sc->longjmp_ok && sc->goto_start) siglongjmp(*sc->goto_start, ERROR_JUMP);

  fprintf(stderr, "zv: unhandled error %s outside any evaluation\n", error_type_name(type));
  abort();
}

void zv_warn(zv_scheme *sc, zv_int len, const char *ctrl, ...) {
  if (sc->muffle_warnings || len <= 0) return;
  char *buf = (char *)malloc(size_t(len) + 1);
  if (!buf) return;
  va_list ap;
  va_start(ap, ctrl);
  vsnprintf(buf, size_t(len) + 1, ctrl, ap);
  va_end(ap);
  fputs(buf, stderr);
  free(buf);
}
