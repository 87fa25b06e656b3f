/* Typed set! cells: (set! x expr) of a variable holding an integer or a
 * real, with expr compiled by the same driver. The store changes state, so
 * it is built only as the root of a chain (cell_effect_allowed): every bail
 * comes before it, and a bailed chain stores nothing. A variable that has
 * become immutable or gained a setter since the compile is left to the
 * general path, whose error or setter call is the answer. */
#include "core/lets.h"
#include "data/numbers.h"
#include "eval/eval_internal.h"
#include "optimizer/cells/cells.h"

/* ---- the store ---- */

/* The slot may be stored into as the compile saw it; else a bail. */
static inline bool slot_still_plain(opt_info *o, zv_pointer slot) {
  if (cell_bailed(o->sc)) return false;
  if (is_immutable(slot) || slot_has_setter(slot)) [[unlikely]] {
    cell_bail(o->sc);
    return false;
  }
  return true;
}

static inline void store(zv_scheme *sc, zv_pointer slot, zv_pointer value) {
  note_slot_change(sc, slot, value);
  slot_set_value(slot, value);
  symbol_increment_ctr(slot_symbol(slot));
}

/* A mutable integer or real (a private counter) is written in place while
 * the slot still holds one of the kind; any other value is replaced. */
static inline bool mutable_of(zv_pointer x, uint8_t t) { return type(x) == t && has_flag(x, T_MUTABLE); }

zv_int opt_set_i_i_f(opt_info *o) {
  zv_int n = o->v[SET_CHILD_F].fi(o->v[SET_CHILD].o1);
  zv_pointer slot = o->v[SET_SLOT].p;
  if (slot_still_plain(o, slot)) store(o->sc, slot, make_integer(o->sc, n));
  return n;
}

zv_int opt_set_i_i_fm(opt_info *o) {
  zv_int n = o->v[SET_CHILD_F].fi(o->v[SET_CHILD].o1);
  zv_pointer slot = o->v[SET_SLOT].p;
  if (!slot_still_plain(o, slot)) return n;
  if (mutable_of(slot_value(slot), T_INTEGER)) {
    note_slot_change(o->sc, slot, slot_value(slot));
    set_integer(slot_value(slot), n);
  } else
    store(o->sc, slot, make_integer(o->sc, n));
  return n;
}

/* (set! x (+ y k)) in one record: v[3] y's slot, v[2] k. */
zv_int opt_set_i_i_fo(opt_info *o) {
  zv_int y = cell_slot_integer(o, o->v[3].p);
  zv_int n = cell_bailed(o->sc) ? 0 : add_i_7ii_checked(o->sc, y, o->v[2].i);
  zv_pointer slot = o->v[SET_SLOT].p;
  if (slot_still_plain(o, slot)) store(o->sc, slot, make_integer(o->sc, n));
  return n;
}

zv_double opt_set_d_d_f(opt_info *o) {
  zv_double x = o->v[SET_CHILD_F].fd(o->v[SET_CHILD].o1);
  zv_pointer slot = o->v[SET_SLOT].p;
  if (slot_still_plain(o, slot)) store(o->sc, slot, make_real(o->sc, x));
  return x;
}

zv_double opt_set_d_d_fm(opt_info *o) {
  zv_double x = o->v[SET_CHILD_F].fd(o->v[SET_CHILD].o1);
  zv_pointer slot = o->v[SET_SLOT].p;
  if (!slot_still_plain(o, slot)) return x;
  if (mutable_of(slot_value(slot), T_REAL)) {
    note_slot_change(o->sc, slot, slot_value(slot));
    set_real(slot_value(slot), x);
  } else
    store(o->sc, slot, make_real(o->sc, x));
  return x;
}

/* ---- the compilers ---- */

bool is_set_form(zv_scheme *sc, zv_pointer x) {
  zv_pointer head = car(x);
  if (!is_symbol(head)) return false;
  zv_pointer slot = lookup_slot_from(head, sc->curlet);
  if (!is_slot(slot)) return false;
  zv_pointer v = slot_value(slot);
  return type(v) == T_SYNTAX && syntax_opcode(v) == OP_SET;
}

/* The slot of the target of (set! x expr) when a store into it may be
 * compiled: a bound variable, neither immutable nor with a setter, whose
 * value has type t. */
static zv_pointer set_target(zv_scheme *sc, zv_pointer x, uint8_t t) {
  if (!is_pair(cdr(x)) || !is_pair(cdr(cdr(x))) || !is_null(cdr(cdr(cdr(x))))) return nullptr;
  zv_pointer sym = car(cdr(x));
  if (!is_symbol(sym)) return nullptr;
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  if (!is_slot(slot) || is_immutable(slot) || slot_has_setter(slot) || type(slot_value(slot)) != t) return nullptr;
  return slot;
}

/* The value took one record, (+ y k) of an integer variable and constant:
 * the store takes it over and gives the record back. */
static bool set_i_i_f_combinable(zv_scheme *sc, opt_info *opc) {
  if (sc->pc < 2 || sc->opts[sc->pc - 2] != opc) return false;
  opt_info *child = sc->opts[sc->pc - 1];
  if (child->v[0].fi != opt_i_ii_sc_add) return false;
  opc->v[3] = child->v[II_ARG1];
  opc->v[2] = child->v[II_ARG2];
  opc->v[0].fi = opt_set_i_i_fo;
  pc_fallback(sc, sc->pc - 1);
  return true;
}

bool opt_int_set(zv_scheme *sc, zv_pointer x) {
  zv_pointer slot = set_target(sc, x, T_INTEGER);
  if (!slot) return false;
  int32_t start = sc->pc;
  opt_info *opc = alloc_opo(sc);
  if (!cell_effect_allowed(sc, opc)) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[SET_SLOT].p = slot;
  opc->v[SET_CHILD].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, cdr(cdr(x)))) {
    pc_fallback(sc, start);
    return false;
  }
  if (set_i_i_f_combinable(sc, opc)) return true;
  opc->v[SET_CHILD_F].fi = opc->v[SET_CHILD].o1->v[0].fi;
  opc->v[0].fi = has_flag(slot_value(slot), T_MUTABLE) ? opt_set_i_i_fm : opt_set_i_i_f;
  return true;
}

bool opt_float_set(zv_scheme *sc, zv_pointer x) {
  zv_pointer slot = set_target(sc, x, T_REAL);
  if (!slot) return false;
  int32_t start = sc->pc;
  opt_info *opc = alloc_opo(sc);
  if (!cell_effect_allowed(sc, opc) || !float_value_is_real(sc, car(cdr(cdr(x))))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[SET_SLOT].p = slot;
  opc->v[SET_CHILD].o1 = sc->opts[sc->pc];
  if (!float_optimize(sc, cdr(cdr(x)))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[SET_CHILD_F].fd = opc->v[SET_CHILD].o1->v[0].fd;
  opc->v[0].fd = has_flag(slot_value(slot), T_MUTABLE) ? opt_set_d_d_fm : opt_set_d_d_f;
  return true;
}
