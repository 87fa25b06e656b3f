/* The unique constants and the basic predicates over them. */
#include "core/constants.h"

#include <stdlib.h>
#include <string.h>

#include "core/blocks.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "data/strings.h"

// Builds the singleton cells that code elsewhere in the file compares by address or type, and
// answers questions about them. The end-of-file cell is shared by the process, while the others
// hang off each zv_scheme and are filled in by make_unique_constants. Most of the built-in
// predicates test the cell first and turn to an open object's own method only when that test
// fails; the plain C tests below them look no further than the cell.
zv_pointer eof_object = nullptr;
zv_cell *character_cells = nullptr;

/* ---- making them ---- */

void init_eof_and_char_cells(void) {
  if (eof_object) return;
  /* Never freed: shared by every interpreter of the process. */
  zv_cell *block = (zv_cell *)calloc(257, sizeof(zv_cell));
  if (!block) abort(); /* the process cannot start an interpreter at all */
  set_full_type(block, T_EOF | T_IMMUTABLE | T_UNHEAP);
  // The name is a literal, so unlike make_unique's copies it has no owner that must free it.
  block->object.eof.name = "#<eof>";
  block->object.eof.len = 6;
  // Cell 0 is #<eof>, so the character cell for code c is block[c + 1]: code 0 is block[1] and
  // code 255 is block[256], the last of the 257.
  character_cells = block + 1;
  // Set last because it is the guard tested on entry: once it is non-null, character_cells is set
  // too.
  eof_object = block;
}

zv_pointer make_unique(zv_scheme *sc, const char *name, cell_type_t typ) {
  zv_pointer p = alloc_pointer(sc);
  set_full_type(p, typ | T_IMMUTABLE | T_UNHEAP);
  set_optimize_op(p, OP_CON);
  size_t len = strlen(name);
  char *copy = (char *)zv_c_malloc(len + 1);
  if (!copy) out_of_memory_error(sc, "a constant's name");
  memcpy(copy, name, len + 1);
  // #<undefined> keeps its name in a different union member, and that copy is not registered as a
  // saved pointer, so free_unique_constants has to release it.
  if (typ == T_UNDEFINED) {
    p->object.undef.name = copy;
    p->object.undef.len = zv_int(len);
  } else {
    add_saved_pointer(sc, copy);
    p->object.unq.name = copy;
    p->object.unq.len = zv_int(len);
  }
  return p;
}

void make_unique_constants(zv_scheme *sc) {
  sc->nil = make_unique(sc, "()", T_NIL);
  sc->unused = make_unique(sc, "#<unused>", T_UNUSED);
  sc->T = make_unique(sc, "#t", T_BOOLEAN);
  sc->F = make_unique(sc, "#f", T_BOOLEAN);
  sc->undefined = make_unique(sc, "#<undefined>", T_UNDEFINED);
  sc->unspecified = make_unique(sc, "#<unspecified>", T_UNSPECIFIED);
  // Same type and printed name as sc->unspecified, so the type tests accept both; only the address
  // tells them apart.
  sc->no_value = make_unique(sc, "#<unspecified>", T_UNSPECIFIED);
  // The links wait until here because they need sc->unspecified, which is made after ().
  sc->nil->object.unq.car = sc->unspecified;
  sc->nil->object.unq.cdr = sc->unspecified;
  sc->nil->object.unq.unused_let_id = -1;
  sc->unspecified->object.unq.cdr = sc->unspecified;
}

void free_unique_constants(zv_scheme *sc) {
  if (sc->undefined) {
    free((void *)sc->undefined->object.undef.name);
    // Cleared so that a second call frees a null pointer, which does nothing.
    sc->undefined->object.undef.name = nullptr;
  }
}

/* ---- C interface ---- */

extern "C" {
zv_pointer zv_nil(zv_scheme *sc) { return sc->nil; }
zv_pointer zv_t(zv_scheme *sc) { return sc->T; }
zv_pointer zv_f(zv_scheme *sc) { return sc->F; }
zv_pointer zv_undefined(zv_scheme *sc) { return sc->undefined; }
zv_pointer zv_unspecified(zv_scheme *sc) { return sc->unspecified; }
zv_pointer zv_eof_object(zv_scheme *) { return eof_object; }
bool zv_is_null(zv_scheme *sc, zv_pointer p) { return p == sc->nil; }
bool zv_is_unspecified(zv_scheme *, zv_pointer val) { return type(val) == T_UNSPECIFIED; }
// Only #f counts as false; () and 0 are true.
bool zv_boolean(zv_scheme *sc, zv_pointer x) { return x != sc->F; }
zv_pointer zv_make_boolean(zv_scheme *sc, bool x) { return x ? sc->T : sc->F; }
bool zv_is_boolean(zv_pointer x) { return type(x) == T_BOOLEAN; }
bool zv_is_immutable(zv_pointer p) { return is_immutable(p); }
/* Flags p immutable. The shared empty string keeps its flags: every
 * interpreter of the process uses that one cell, on any thread. */
static inline void mark_immutable(zv_pointer p) {
  if (p != nil_string) set_immutable(p);
}

zv_pointer zv_immutable(zv_pointer p) {
  mark_immutable(p);
  return p;
}
}

/* ---- predicates ---- */

bool is_constant_symbol(zv_scheme *sc, zv_pointer sym) {
  // Tests run from cheap to costly. A symbol without T_POSSIBLY_CONSTANT is answered false with no
  // lookup, and the last test depends on which binding is visible from curlet.
  if (is_immutable(sym)) return true;
  if (!has_flag(sym, T_POSSIBLY_CONSTANT)) return false;
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  return is_slot(slot) && is_immutable(slot);
}

/* An open object answers a predicate through its method of that name. */
static zv_pointer boolean_method_or_false(zv_scheme *sc, zv_pointer obj, zv_pointer method) {
  if (has_methods(obj) && sc->has_openlets) return apply_boolean_method(sc, obj, method);
  return sc->F;
}

zv_pointer g_is_null(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return is_null(p) ? sc->T : boolean_method_or_false(sc, p, sc->is_null_symbol);
}

zv_pointer g_is_undefined(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return type(p) == T_UNDEFINED ? sc->T : boolean_method_or_false(sc, p, sc->is_undefined_symbol);
}

zv_pointer g_is_unspecified(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return type(p) == T_UNSPECIFIED ? sc->T : boolean_method_or_false(sc, p, sc->is_unspecified_symbol);
}

zv_pointer g_is_eof_object(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return p == eof_object ? sc->T : boolean_method_or_false(sc, p, sc->is_eof_object_symbol);
}

zv_pointer g_is_boolean(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return type(p) == T_BOOLEAN ? sc->T : boolean_method_or_false(sc, p, sc->is_boolean_symbol);
}

zv_pointer g_not(zv_scheme *sc, zv_pointer args) { return car(args) == sc->F ? sc->T : sc->F; }

zv_pointer g_is_constant(zv_scheme *sc, zv_pointer args) { return is_constant_p_p(sc, car(args)); }

zv_pointer g_is_immutable(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  // Numbers count as immutable whatever flags their cells carry.
  return (is_number(p) || is_immutable(p)) ? sc->T : sc->F;
}

zv_pointer g_immutable(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_symbol(p)) {
    zv_pointer slot = lookup_slot_from(p, sc->curlet);
    // Marks the binding, not the value it holds; the symbol itself is marked only when no binding
    // is visible.
    set_immutable(is_slot(slot) ? slot : p);
  } else
    mark_immutable(p);
  return p;
}

// Tests the type because no interpreter is passed in to supply sc->nil. Unlike g_is_null, it does
// not consult an open object's method.
bool is_null_b_p(zv_pointer p) { return type(p) == T_NIL; }
bool is_eof_object_b_p(zv_pointer p) { return p == eof_object; }
bool not_b_7p(zv_scheme *sc, zv_pointer p) { return p == sc->F; }
// Anything but a symbol is constant, so 3 or a string answers true without a lookup.
bool is_constant_b_7p(zv_scheme *sc, zv_pointer p) { return !is_symbol(p) || is_constant_symbol(sc, p); }
zv_pointer is_constant_p_p(zv_scheme *sc, zv_pointer p) { return is_constant_b_7p(sc, p) ? sc->T : sc->F; }
