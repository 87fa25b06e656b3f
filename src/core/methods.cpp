/* Method dispatch for open objects: finding a method in an object's let, the
 * method-or-error routines that every built-in calls on its error path, the
 * boolean form used by the type predicates, and the immutable-object error. */
#include <string.h>

#include "core/c_object_record.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "data/strings.h"

/* ---- applying a method ---- */

zv_pointer apply_method_function(zv_scheme *sc, zv_pointer func, zv_pointer args) {
  return apply_from_c(sc, func, args, RUN_HANDED_ON);
}

// The call is noted with func and sym before the method starts, so the note is in place while the
// method runs. Calling apply_method_function directly skips this step.
zv_pointer apply_method(zv_scheme *sc, zv_pointer func, zv_pointer sym, zv_pointer args) {
  note_running_call(sc, func, sym);
  return apply_method_function(sc, func, args);
}

/* ---- the wrong-type reports ---- */


/* The expected-type description of a type code ("a pair"). */
static zv_pointer type_description(zv_scheme *sc, uint8_t typ) {
  // The name table is filled on demand: a null entry makes init_prepackaged_errors run, and the
  // entry is then read again. typ indexes the table directly, so it must be a valid type code.
  if (!sc->prepackaged_type_names[typ]) init_prepackaged_errors(sc);
  return sc->prepackaged_type_names[typ];
}

/* ---- finding methods ---- */

zv_pointer find_method(zv_scheme *sc, zv_pointer let, zv_pointer symbol) {
  /* an open object other than a let (a C object, a closure) keeps its
   * methods in its own let */
  if (!is_let(let)) let = find_let(sc, let);
  /* Every binding seen through the rootlet is global, so it holds no method. */
  if (symbol_id(symbol) == 0 || !is_let(let) || is_rootlet(sc, let)) return sc->undefined;
  // The search starts at let itself, and a symbol that let does not bind can still resolve to its
  // global slot, which is why the result is checked below.
  zv_pointer slot = lookup_slot_from(symbol, let);
  // Finding the global slot means that no let on the way binds the symbol. Returning its value
  // would pass off an ordinary global function, such as the built-in that is reporting the error,
  // as the object's own method.
  return (slot == global_slot(symbol) || !is_slot(slot)) ? sc->undefined : slot_value(slot);
}

// Gives sc->undefined both for an object without active methods and for one whose let lacks this
// method, so callers have one value to test. Nothing is applied or raised here.
zv_pointer zv_method(zv_scheme *sc, zv_pointer obj, zv_pointer method) {
  if (!has_active_methods(sc, obj)) return sc->undefined;
  return find_method(sc, find_let(sc, obj), method);
}

// Does not test has_active_methods itself; the method-or-error routines do that before calling.
// From here on a missing method is an error of its own kind, not a wrong-type report.
zv_pointer find_and_apply_method(zv_scheme *sc, zv_pointer obj, zv_pointer sym, zv_pointer args) {
  zv_pointer func = find_method(sc, find_let(sc, obj), sym);
  if (func != sc->undefined) return apply_method(sc, func, sym, args);
  /* a C object is named by its C type */
  zv_pointer named = obj;
  // The checked lookup may give null, in which case named stays obj and the message shows the
  // object itself.
  if (is_c_object(obj))
    if (c_object_t *ct = c_object_type_record_checked(sc, obj)) named = ct->scheme_name;
  return zv_error(sc, sc->missing_method_symbol, set_elist_3(sc, text(sc, "missing ~S method in ~A"), sym, named));
}

// Unlike find_and_apply_method, a missing method gives #f here instead of an error. A method that
// is found has its result returned as it is, without being turned into a boolean.
zv_pointer apply_boolean_method(zv_scheme *sc, zv_pointer obj, zv_pointer method) {
  zv_pointer func = find_method(sc, find_let(sc, obj), method);
  if (func == sc->undefined) return sc->F;
  return apply_method(sc, func, method, set_plist_1(sc, obj));
}

// Compares list cells, not the values in them, and counts from 1. With p the third cell of args, i
// goes 1, 2, 3. p must be args or one of its later tails, because the loop has no other end test.
int32_t position_of(zv_pointer p, zv_pointer args) {
  int32_t i = 1;
  for (zv_pointer x = args; x != p; x = cdr(x)) i++;
  return i;
}

// The function has no result to hand back: it counts on zv_error leaving by a non-local exit, and
// raise_returned is reached only if zv_error comes back.
void immutable_object_error(zv_scheme *sc, zv_pointer info) {
  zv_error(sc, sc->immutable_error_symbol, info);
  raise_returned(__func__);
}

/* ---- the method-or-error family ---- */

zv_pointer method_or_bust(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer args, uint8_t typ, int32_t num) {
  if (has_active_methods(sc, obj)) return find_and_apply_method(sc, obj, method, args);
  return wrong_type_error_nr(sc, method, num, obj, type_description(sc, typ));
}

// Differs from method_or_bust in the position it reports: there is no num parameter, and 0 is
// passed in its place.
zv_pointer method_or_bust_one_arg(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer args, uint8_t typ) {
  if (has_active_methods(sc, obj)) return find_and_apply_method(sc, obj, method, args);
  return wrong_type_error_nr(sc, method, 0, obj, type_description(sc, typ));
}

// Takes no argument list: the one-element list is made from obj, and only when a method is going
// to be applied.
zv_pointer method_or_bust_p(zv_scheme *sc, zv_pointer obj, zv_pointer method, uint8_t typ) {
  if (has_active_methods(sc, obj)) return find_and_apply_method(sc, obj, method, set_plist_1(sc, obj));
  return wrong_type_error_nr(sc, method, 0, obj, type_description(sc, typ));
}

// obj is the argument that failed and num its position, while x1 and x2 are the full arguments in
// call order. The method therefore gets both, whichever of them obj is.
zv_pointer method_or_bust_pp(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1, zv_pointer x2,
                             uint8_t typ, int32_t num) {
  if (has_active_methods(sc, obj)) return find_and_apply_method(sc, obj, method, set_plist_2(sc, x1, x2));
  return wrong_type_error_nr(sc, method, num, obj, type_description(sc, typ));
}

zv_pointer method_or_bust_ppp(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1, zv_pointer x2,
                              zv_pointer x3, uint8_t typ, int32_t num) {
  if (has_active_methods(sc, obj)) return find_and_apply_method(sc, obj, method, set_plist_3(sc, x1, x2, x3));
  return wrong_type_error_nr(sc, method, num, obj, type_description(sc, typ));
}

// Same as method_or_bust_p except that the error names position 1 instead of 0.
zv_pointer method_or_bust_lp(zv_scheme *sc, zv_pointer obj, zv_pointer method, uint8_t typ) {
  if (has_active_methods(sc, obj)) return find_and_apply_method(sc, obj, method, set_plist_1(sc, obj));
  return wrong_type_error_nr(sc, method, 1, obj, type_description(sc, typ));
}

// typ is a ready-made description here, not a type code, so it goes into the error unchanged and
// type_description is not involved.
zv_pointer method_or_bust_with_type(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer args,
                                    zv_pointer typ, int32_t num) {
  if (has_active_methods(sc, obj)) return find_and_apply_method(sc, obj, method, args);
  return wrong_type_error_nr(sc, method, num, obj, typ);
}

zv_pointer method_or_bust_with_type_one_arg_p(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer typ) {
  if (has_active_methods(sc, obj)) return find_and_apply_method(sc, obj, method, set_plist_1(sc, obj));
  return wrong_type_error_nr(sc, method, 0, obj, typ);
}

zv_pointer method_or_bust_with_type_pp(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1,
                                       zv_pointer x2, zv_pointer typ, int32_t num) {
  if (has_active_methods(sc, obj)) return find_and_apply_method(sc, obj, method, set_plist_2(sc, x1, x2));
  return wrong_type_error_nr(sc, method, num, obj, typ);
}

zv_pointer method_or_bust_with_type_and_loc_pp(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1,
                                               zv_pointer x2, zv_pointer typ, int32_t num) {
  // The position is the sum of a pending offset and num: with error_argnum 1 and num 2 the error
  // names argument 3.
  int32_t loc = sc->error_argnum + num;
  // Cleared before both exits, so that the offset cannot be added to a later report, even when a
  // method handles the call.
  sc->error_argnum = 0;
  if (has_active_methods(sc, obj)) return find_and_apply_method(sc, obj, method, set_plist_2(sc, x1, x2));
  return wrong_type_error_nr(sc, method, loc, obj, typ);
}

zv_pointer method_or_bust_with_type_pi(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1, zv_int x2,
                                       zv_pointer typ, int32_t num) {
  if (has_active_methods(sc, obj)) {
    /* x1 stays reachable through plist_2 while the integer is made. */
    zv_pointer args = set_plist_2(sc, x1, sc->nil);
    // Fills the second cell, which held () until now, so the method sees the list (x1 x2).
    set_car(cdr(args), zv_make_integer(sc, x2));
    return find_and_apply_method(sc, obj, method, args);
  }
  return wrong_type_error_nr(sc, method, num, obj, typ);
}

zv_pointer method_or_bust_with_type_pf(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1,
                                       zv_double x2, zv_pointer typ, int32_t num) {
  if (has_active_methods(sc, obj)) {
    // As in the integer form, the list comes first, so x1 is already held by it when the new real
    // is made.
    zv_pointer args = set_plist_2(sc, x1, sc->nil);
    set_car(cdr(args), zv_make_real(sc, x2));
    return find_and_apply_method(sc, obj, method, args);
  }
  return wrong_type_error_nr(sc, method, num, obj, typ);
}

zv_pointer mutable_method_or_bust(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer args, uint8_t typ,
                                  int32_t num) {
  if (has_active_methods(sc, obj)) return find_and_apply_method(sc, obj, method, args);
  // Immutability is blamed only when the type is right; an immutable object of another type gets
  // the wrong-type error. Methods were tried before this, so an open object can handle the call
  // even if it is immutable.
  if (type(obj) == typ && is_immutable(obj))
    immutable_object_error(sc, set_elist_3(sc, immutable_error_string, method, obj));
  return wrong_type_error_nr(sc, method, num, obj, type_description(sc, typ));
}

zv_pointer mutable_method_or_bust_ppp(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1,
                                      zv_pointer x2, zv_pointer x3, uint8_t typ, int32_t num) {
  // The list is made before the method test, since mutable_method_or_bust takes its arguments as a
  // list; method_or_bust_ppp makes it only when there is a method.
  return mutable_method_or_bust(sc, obj, method, set_plist_3(sc, x1, x2, x3), typ, num);
}
