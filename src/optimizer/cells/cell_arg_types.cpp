/* The type an argument expression will deliver, guessed at compile time
 * from constants, the current values of variables, the signatures of the
 * C functions called and, for a call promising only a number, whether it
 * compiles as an integer or a float chain. */
#include "core/lets.h"
#include "core/symbols.h"
#include "eval/c_functions.h"
#include "optimizer/cells/cells.h"

/* sym or an element of the list sym_or_list is target. */
static bool names(zv_pointer sym_or_list, zv_pointer target) {
  if (sym_or_list == target) return true;
  for (zv_pointer p = sym_or_list; is_pair(p); p = cdr(p))
    if (car(p) == target) return true;
  return false;
}

/* The result type of applying the value of head (a sequence, or an object
 * with methods) to indices, from its signature; #t when unknown. */
static zv_pointer applied_object_type(zv_scheme *sc, zv_pointer head) {
  zv_pointer slot = lookup_slot_from(head, sc->curlet);
  if (!is_slot(slot)) return sc->T;
  zv_pointer v = slot_value(slot);
  if (!t_sequence_p[type(v)] && !has_methods(v)) return sc->T;
  zv_pointer sig = zv_signature(sc, v);
  return is_pair(sig) ? car(sig) : sc->T;
}

zv_pointer opt_arg_type(zv_scheme *sc, zv_pointer argp) {
  zv_pointer arg = car(argp);
  if (is_symbol(arg)) {
    zv_pointer slot = opt_simple_symbol(sc, arg);
    return slot ? zv_type_of(sc, slot_value(slot)) : sc->T;
  }
  if (!is_pair(arg)) return zv_type_of(sc, arg);
  zv_pointer head = car(arg);
  if (!is_symbol(head)) return sc->T;
  zv_pointer global = global_slot(head);
  bool is_global = has_flag(head, T_GLOBAL) ||
                   (is_slot(global) && lookup_slot_from(head, sc->curlet) == global);
  if (!is_global || !is_slot(global)) return applied_object_type(sc, head);
  zv_pointer f = slot_value(global);
  if (!is_c_function(f) || !is_pair(c_function_signature(f))) return applied_object_type(sc, head);
  zv_pointer r = car(c_function_signature(f));
  if (names(r, sc->is_integer_symbol)) return sc->is_integer_symbol;
  if (names(r, sc->is_float_symbol)) return sc->is_float_symbol;
  if (r == sc->is_real_symbol || r == sc->is_number_symbol) {
    int32_t start = sc->pc;
    if (int_optimize(sc, argp)) {
      pc_fallback(sc, start);
      return sc->is_integer_symbol;
    }
    bool is_float = float_optimize(sc, argp);
    pc_fallback(sc, start);
    return is_float ? sc->is_float_symbol : r;
  }
  return r;
}
