/* The string built-ins: testing, making, measuring, reading, writing,
 * filling and converting strings; concatenation, substrings and copies with
 * the uncopied temporaries that call-site choosers install; and the ten
 * comparisons with their kernels and variants. */
#include "data/string_ops.h"

#include <string.h>

#include "core/error.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "io/ports.h"

// Implements the operations on byte strings, where one character is one byte and a length is
// carried with the string. The g_ functions take an argument list, while most other built-ins take
// their arguments unpacked. A wrong argument type normally goes to method_or_bust or a relative,
// so an object with methods can answer in place of the built-in. The choosers run on a call
// expression: they pick a cheaper variant of the function and may switch nested calls to versions
// that lend bytes instead of copying. The comparisons all rest on four kernels that assume their
// arguments are already known to be strings.
extern "C" bool zv_is_proper_list(zv_scheme *sc, zv_pointer lst);

/* ---- error helpers ---- */

[[noreturn]] static void immutable_string_error(zv_scheme *sc, zv_pointer sym, zv_pointer str) {
  // Control does not come back from here, which string_set_p_pip relies on: it goes straight on to
  // the store after this call, without a return.
  immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sym, str));
}

/* A new string of total bytes would pass (*zv* 'max-string-length). */
static zv_pointer string_too_long_error(zv_scheme *sc, zv_pointer caller, zv_int total) {
  static const char ctrl[] = "~S new string length, ~D, is larger than (*zv* 'max-string-length): ~D";
  /* The first cell is among the most recent ones, which a collection keeps. */
  zv_pointer len = make_integer(sc, total);
  // Both numbers are made before the error list, and the limit is read from sc at the time of the
  // error, so the message shows the value in force.
  zv_pointer limit = make_integer(sc, sc->max_string_length);
  return zv_error(sc, sc->out_of_range_symbol,
                  set_elist_4(sc, wrap_string(sc, ctrl, sizeof(ctrl) - 1), caller, len, limit));
}

/* ---- predicates, make-string, string-length ---- */

zv_pointer g_is_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_string(p)) return sc->T;
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_string_symbol) : sc->F;
}

/* A new string of len bytes (0 < len <= the limit), every byte fill. */
static zv_pointer filled_string(zv_scheme *sc, zv_int len, uint8_t fill) {
  zv_pointer s = make_empty_string(sc, len, char(fill));
  // Elsewhere in these functions a fill of 0 is passed when the caller goes on to write every byte
  // itself, so zero bytes are stored here explicitly and not left to make_empty_string.
  if (fill == 0) memset(string_value(s), 0, size_t(len));
  return s;
}

zv_pointer g_make_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = sc->make_string_symbol, n = car(args);
  if (!is_t_integer(n)) return method_or_bust(sc, n, sym, args, T_INTEGER, 1);
  /* Without a fill character the string is spaces, as the help text says. */
  uint8_t fill = ' ';
  // The fill is checked before the length is looked at, so a call with length 0 and a fill that is
  // not a character still reports the bad fill.
  if (is_pair(cdr(args))) {
    zv_pointer c = cadr(args);
    if (!is_character(c)) return method_or_bust(sc, c, sym, args, T_CHARACTER, 2);
    fill = character(c);
  }
  zv_int len = integer(n);
  // Length 0 returns the shared empty string and allocates nothing. The two tests after it leave 1
  // up to the limit, which is the range filled_string requires.
  if (len == 0) return nil_string;
  if (len < 0) return out_of_range_error_nr(sc, sym, 1, n, its_negative_string);
  if (len > sc->max_string_length) return out_of_range_error_nr(sc, sym, 1, n, its_too_large_string);
  return filled_string(sc, len, fill);
}

zv_pointer make_string_p_i(zv_scheme *sc, zv_int len) {
  if (len == 0) return nil_string;
  // The length arrives as a raw integer, so it is wrapped into an object only when an error has to
  // show it; the normal path makes no number.
  if (len < 0) return out_of_range_error_nr(sc, sc->make_string_symbol, 1, wrap_integer(sc, len), its_negative_string);
  if (len > sc->max_string_length)
    return out_of_range_error_nr(sc, sc->make_string_symbol, 1, wrap_integer(sc, len), its_too_large_string);
  return filled_string(sc, len, ' ');
}

zv_pointer g_string_length(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_string(p)) return method_or_bust_one_arg(sc, p, sc->string_length_symbol, args, T_STRING);
  return make_integer(sc, string_length(p));
}

zv_int string_length_i_7p(zv_scheme *sc, zv_pointer p) {
  if (is_string(p)) return string_length(p);
  zv_pointer r = method_or_bust_p(sc, p, sc->string_length_symbol, T_STRING);
  // A method may answer with anything, but this form has to return a raw integer. The answer is
  // therefore checked before integer() reads it, and position 0 is passed because no argument is
  // at fault.
  if (!is_t_integer(r))
    wrong_type_error_nr(sc, sc->string_length_symbol, 0, r, number_type_description(sc, T_INTEGER));
  return integer(r);
}

/* ---- string-ref ---- */

zv_pointer string_ref_1(zv_scheme *sc, zv_pointer str, zv_pointer index, zv_pointer sym) {
  // The caller must already know that str is a string; only the index is checked here. Valid
  // indexes run from 0 to length - 1, so every index fails on an empty string.
  if (!is_t_integer(index)) return method_or_bust_pp(sc, index, sym, str, index, T_INTEGER, 2);
  zv_int i = integer(index);
  if (i < 0) return out_of_range_error_nr(sc, sym, 2, index, its_negative_string);
  if (i >= string_length(str)) return out_of_range_error_nr(sc, sym, 2, index, its_too_large_string);
  // The cast keeps the table index within 0 to 255. Where char is signed, a byte of 0xE9 would
  // otherwise read as -23 and index in front of the table.
  return chars[uint8_t(string_value(str)[i])];
}

zv_pointer g_string_ref(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = car(args);
  if (!is_string(str)) return method_or_bust(sc, str, sc->string_ref_symbol, args, T_STRING, 1);
  return string_ref_1(sc, str, cadr(args), sc->string_ref_symbol);
}

zv_pointer string_ref_p_pp(zv_scheme *sc, zv_pointer str, zv_pointer index) {
  if (!is_string(str)) return method_or_bust_pp(sc, str, sc->string_ref_symbol, str, index, T_STRING, 1);
  return string_ref_1(sc, str, index, sc->string_ref_symbol);
}

// Only the type check is left out, so the caller must have made sure that str is a string. The
// range is still tested, as an index known only at run time could be anything.
zv_pointer string_ref_p_pi_unchecked(zv_scheme *sc, zv_pointer str, zv_int index) {
  if (index < 0)
    return out_of_range_error_nr(sc, sc->string_ref_symbol, 2, wrap_integer(sc, index), its_negative_string);
  if (index >= string_length(str))
    return out_of_range_error_nr(sc, sc->string_ref_symbol, 2, wrap_integer(sc, index), its_too_large_string);
  return chars[uint8_t(string_value(str)[index])];
}

zv_pointer string_ref_p_pi(zv_scheme *sc, zv_pointer str, zv_int index) {
  if (!is_string(str))
    return method_or_bust_with_type_pi(sc, str, sc->string_ref_symbol, str, index,
                                       number_type_description(sc, T_STRING), 1);
  return string_ref_p_pi_unchecked(sc, str, index);
}

// No check at all: the caller must have established both that str is a string and that index lies
// from 0 to length - 1.
zv_pointer string_ref_p_pi_direct(zv_scheme *, zv_pointer str, zv_int index) {
  return chars[uint8_t(string_value(str)[index])];
}

// For a call whose index is known to be 0. The index parameter is ignored, and errors and methods
// are given the preallocated 0 instead. The only range failure left is an empty string.
zv_pointer string_ref_p_p0(zv_scheme *sc, zv_pointer str, zv_pointer) {
  if (!is_string(str)) return method_or_bust_pp(sc, str, sc->string_ref_symbol, str, small_ints[0], T_STRING, 1);
  if (string_length(str) == 0)
    return out_of_range_error_nr(sc, sc->string_ref_symbol, 2, small_ints[0], its_too_large_string);
  return chars[uint8_t(string_value(str)[0])];
}

/* ---- string-set! ---- */

zv_pointer g_string_set(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = sc->string_set_symbol, str = car(args), index = cadr(args), val = caddr(args);
  // Both a non-string and an immutable string take this exit, so nothing below can write to a
  // string that must not change.
  if (!is_string(str) || is_immutable(str)) return mutable_method_or_bust(sc, str, sym, args, T_STRING, 1);
  if (!is_t_integer(index)) return method_or_bust(sc, index, sym, args, T_INTEGER, 2);
  zv_int i = integer(index);
  if (i < 0) return out_of_range_error_nr(sc, sym, 2, index, a_non_negative_integer_string);
  if (i >= string_length(str)) return out_of_range_error_nr(sc, sym, 2, index, its_too_large_string);
  // The value is the last thing checked and the store follows all the checks, so a call that fails
  // leaves the string as it was.
  if (!is_character(val)) return method_or_bust(sc, val, sym, args, T_CHARACTER, 3);
  string_value(str)[i] = char(character(val));
  return val;
}

// Tests the range but neither the types nor immutability. A caller must have settled that str is a
// mutable string and chr a character, as string_set_p_pip does.
zv_pointer string_set_p_pip_unchecked(zv_scheme *sc, zv_pointer str, zv_int index, zv_pointer chr) {
  if (index < 0)
    return out_of_range_error_nr(sc, sc->string_set_symbol, 2, wrap_integer(sc, index), its_negative_string);
  if (index >= string_length(str))
    return out_of_range_error_nr(sc, sc->string_set_symbol, 2, wrap_integer(sc, index), its_too_large_string);
  string_value(str)[index] = char(character(chr));
  return chr;
}

zv_pointer string_set_p_pip(zv_scheme *sc, zv_pointer str, zv_int index, zv_pointer chr) {
  zv_pointer sym = sc->string_set_symbol;
  // Unlike g_string_set, this typed form looks for no method: a wrong type is an error at once.
  if (!is_string(str)) return wrong_type_error_nr(sc, sym, 1, str, number_type_description(sc, T_STRING));
  if (is_immutable(str)) immutable_string_error(sc, sym, str);
  if (!is_character(chr)) return wrong_type_error_nr(sc, sym, 3, chr, number_type_description(sc, T_CHARACTER));
  return string_set_p_pip_unchecked(sc, str, index, chr);
}

// The bare store, with no test of type, range or immutability; all three are the caller's duty.
zv_pointer string_set_p_pip_direct(zv_scheme *, zv_pointer str, zv_int index, zv_pointer chr) {
  string_value(str)[index] = char(character(chr));
  return chr;
}

/* ---- start and end indexes, string-fill! ---- */

zv_pointer start_and_end(zv_scheme *sc, zv_pointer caller, zv_pointer args, int32_t pos, zv_pointer index_args,
                         zv_int *start, zv_int *end) {
  // On entry *end must hold the length, which serves as the upper limit for both indexes. pos is
  // the argument position of the start index, used in error reports, and index_args must hold at
  // least that one index. With length 5 and indexes 1 and 3 the range becomes 1 to 3, exclusive of
  // 3; with 1 alone it is 1 to 5.
  zv_pointer p = car(index_args);
  if (!is_t_integer(p)) return method_or_bust(sc, p, caller, args, T_INTEGER, pos);
  zv_int s = integer(p);
  if (s < 0) return out_of_range_error_nr(sc, caller, pos, p, its_negative_string);
  // A start equal to the length is allowed and yields an empty range, so callers must be ready for
  // start == end.
  if (s > *end) return out_of_range_error_nr(sc, caller, pos, p, its_too_large_string);
  if (is_pair(cdr(index_args))) {
    p = cadr(index_args);
    if (!is_t_integer(p)) return method_or_bust(sc, p, caller, args, T_INTEGER, pos + 1);
    zv_int e = integer(p);
    // The end is compared with the start just read, so a successful call leaves 0 <= start <= end
    // <= length.
    if (e < s) return out_of_range_error_nr(sc, caller, pos + 1, p, its_too_small_string);
    if (e > *end) return out_of_range_error_nr(sc, caller, pos + 1, p, its_too_large_string);
    *end = e;
  }
  *start = s;
  // The value `unused` tells the caller that the range is set. Anything else is a method's answer,
  // which the caller must return as its own result; in that case neither *start nor *end has been
  // written.
  return sc->unused;
}

zv_pointer g_string_fill_1(zv_scheme *sc, zv_pointer caller, zv_pointer args) {
  zv_pointer str = car(args);
  if (!is_string(str) || is_immutable(str)) return mutable_method_or_bust(sc, str, caller, args, T_STRING, 1);
  zv_pointer chr = cadr(args);
  if (!is_character(chr)) return method_or_bust(sc, chr, caller, args, T_CHARACTER, 2);
  zv_int start = 0, end = string_length(str);
  if (is_pair(cddr(args))) {
    // The start index is the third argument here, after the string and the fill character, hence
    // position 3 and the list from cddr on.
    zv_pointer r = start_and_end(sc, caller, args, 3, cddr(args), &start, &end);
    if (r != sc->unused) return r;
  }
  // An empty range, from an empty string or from equal indexes, writes nothing. The fill character
  // is returned either way, not the string.
  if (start < end) memset(string_value(str) + start, character(chr), size_t(end - start));
  return chr;
}

zv_pointer g_string_fill(zv_scheme *sc, zv_pointer args) { return g_string_fill_1(sc, sc->string_fill_symbol, args); }

/* ---- string and list->string ---- */

/* A new one-byte string. */
static zv_pointer one_byte_string(zv_scheme *sc, uint8_t c) {
  zv_pointer s = make_empty_string(sc, 1, 0);
  string_value(s)[0] = char(c);
  return s;
}

/* The first n elements of args, all characters, as a new string. */
static zv_pointer characters_to_string(zv_scheme *sc, zv_pointer args, zv_int n) {
  zv_pointer s = make_empty_string(sc, n, 0);
  char *d = string_value(s);
  // Neither the type nor the end of the list is tested: the caller must have seen n characters in
  // a row from args on. In g_string_1 the counting loop establishes that.
  for (zv_int i = 0; i < n; i++, args = cdr(args)) d[i] = char(character(car(args)));
  return s;
}

zv_pointer g_string_1(zv_scheme *sc, zv_pointer args, zv_pointer caller) {
  if (is_null(args)) return nil_string;
  zv_int count = 0;
  for (zv_pointer x = args; is_pair(x); x = cdr(x), count++) {
    zv_pointer p = car(x);
    if (is_character(p)) continue;
    // An object that has methods, but none for caller, is treated like any other wrong type. The
    // position is count + 1 because count is the number of characters already passed.
    if (!has_active_methods(sc, p) || find_method(sc, find_let(sc, p), caller) == sc->undefined)
      return wrong_type_error_nr(sc, caller, int32_t(count + 1), p, number_type_description(sc, T_CHARACTER));
    // With nothing in front of p, its method can take the whole argument list and its answer is
    // the result unchanged.
    if (count == 0) return find_and_apply_method(sc, p, caller, args);
    /* The characters before p, then the method's answer for the rest: its
     * values, when it gives several, joined one by one. */
    zv_pointer prefix = characters_to_string(sc, args, count);
    // The prefix is reachable from nothing else while the method runs, and a collection during
    // that call could free it.
    gc_protect_via_stack(sc, prefix);
    zv_pointer method = find_method(sc, find_let(sc, p), caller);
    note_running_call(sc, method, caller);
    zv_pointer rest = apply_from_c(sc, method, x, RUN_USED);
    gc_protect_via_stack(sc, rest);
    // Multiple values are copied into an ordinary list, so each becomes one argument of the
    // append; a single value is put in a list of one.
    zv_pointer both = cons(sc, prefix, is_multiple_value(rest) ? copy_proper_list(sc, rest) : cons(sc, rest, sc->nil));
    // Both pushes are undone before the append, which protects the list it is given and so keeps
    // the prefix and the answer alive itself. An answer that is not a string is dealt with there
    // too, in the name of caller.
    gc_unprotect_via_stack(sc);
    gc_unprotect_via_stack(sc);
    return g_string_append_1(sc, both, caller);
  }
  return characters_to_string(sc, args, count);
}

zv_pointer g_string(zv_scheme *sc, zv_pointer args) { return g_string_1(sc, args, sc->string_symbol); }

zv_pointer g_list_to_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer lst = car(args);
  if (is_null(lst)) return nil_string;
  // This check has to come before g_string_1, whose loop would never end on a circular list and
  // would silently ignore the tail of a dotted one.
  if (!zv_is_proper_list(sc, lst)) {
    static const char descr[] = "a (proper, non-circular) list of characters";
    return method_or_bust_with_type_one_arg_p(sc, lst, sc->list_to_string_symbol,
                                              wrap_string(sc, descr, sizeof(descr) - 1));
  }
  return g_string_1(sc, lst, sc->list_to_string_symbol);
}

zv_pointer string_p_p(zv_scheme *sc, zv_pointer p) {
  if (is_character(p)) return one_byte_string(sc, character(p));
  // Anything but a character is put in a list of one, so that the general form handles its method
  // or reports the error.
  return g_string_1(sc, cons(sc, p, sc->nil), sc->string_symbol);
}

// Must be given at least one argument. A variable may hold something other than a character at run
// time, so the general form remains as the fallback.
zv_pointer g_string_c1(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_character(p)) return g_string(sc, args);
  return one_byte_string(sc, character(p));
}

zv_pointer string_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  // One argument that is a constant or a variable selects the short variant; an argument that is
  // itself a call keeps f. The count is tested first because cadr needs an argument to look at.
  return (args == 1 && !is_pair(cadr(expr))) ? sc->string_c1 : f;
}

/* ---- string->list ---- */

/* A new list of the characters of str from start to end - 1 (start < end). */
static zv_pointer string_to_list_1(zv_scheme *sc, zv_pointer str, zv_int start, zv_int end) {
  /* Make room for every pair first, so that none of them can collect. */
  gc_protect_via_stack(sc, str);
  // This may collect, and str may be held only by the caller, so it is protected across this one
  // step. Afterwards nothing can collect until the list is complete, which lets the loop use
  // cons_unchecked and hold a raw pointer to the bytes.
  check_free_heap_size(sc, end - start);
  gc_unprotect_via_stack(sc);
  const char *s = string_value(str);
  zv_pointer lst = sc->nil;
  // Built from the last character to the first, so the list comes out in order without a reversal:
  // for "abc" the pairs are made for c, b, then a.
  for (zv_int i = end - 1; i >= start; i--) lst = cons_unchecked(sc, chars[uint8_t(s[i])], lst);
  return lst;
}

zv_pointer g_string_to_list(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = sc->string_to_list_symbol, str = car(args);
  if (!is_string(str)) return method_or_bust_one_arg(sc, str, sym, args, T_STRING);
  zv_int start = 0, end = string_length(str);
  if (is_pair(cdr(args))) {
    zv_pointer r = start_and_end(sc, sym, args, 2, cdr(args), &start, &end);
    if (r != sc->unused) return r;
  }
  // The empty range is settled first, since string_to_list_1 requires start < end.
  if (start == end) return sc->nil;
  if (end - start > sc->max_list_length) return out_of_range_error_nr(sc, sym, 1, str, its_too_large_string);
  return string_to_list_1(sc, str, start, end);
}

zv_pointer string_to_list_p_p(zv_scheme *sc, zv_pointer str) {
  if (!is_string(str)) return method_or_bust_p(sc, str, sc->string_to_list_symbol, T_STRING);
  if (string_length(str) == 0) return sc->nil;
  return string_to_list_1(sc, str, 0, string_length(str));
}

/* ---- string-upcase, string-downcase ---- */

/* A new string holding table[b] for every byte b of str. */
static zv_pointer map_string_bytes(zv_scheme *sc, zv_pointer str, const uint8_t *table) {
  zv_int len = string_length(str);
  zv_pointer r = make_empty_string(sc, len, 0);
  const uint8_t *s = (const uint8_t *)string_value(str);
  uint8_t *d = (uint8_t *)string_value(r);
  // One byte maps to one byte, so the result always has the length of str. Both buffers are read
  // as unsigned so that bytes above 127 index the table from its start.
  for (zv_int i = 0; i < len; i++) d[i] = table[s[i]];
  return r;
}

zv_pointer g_string_upcase(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_string(p)) return method_or_bust_p(sc, p, sc->string_upcase_symbol, T_STRING);
  return map_string_bytes(sc, p, uppers);
}

zv_pointer g_string_downcase(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_string(p)) return method_or_bust_p(sc, p, sc->string_downcase_symbol, T_STRING);
  return map_string_bytes(sc, p, lowers);
}

/* ---- string-append ---- */

zv_pointer g_string_append_1(zv_scheme *sc, zv_pointer args, zv_pointer caller) {
  if (is_null(args)) return nil_string;
  // The list may have been built just for this call, as g_string_1 and string_append_1 do, so it
  // is protected until the strings have been copied. Every way out below has to undo this one
  // push.
  gc_protect_via_stack(sc, args);
  zv_int total = 0;
  int32_t pos = 1;
  bool too_long = false;
  for (zv_pointer x = args; is_pair(x); x = cdr(x), pos++) {
    zv_pointer p = car(x);
    if (is_string(p)) {
      // The flag is sticky: after an overflow total holds a wrapped value that may look small,
      // even 0, so later tests must consult too_long as well as total.
      too_long |= __builtin_add_overflow(total, string_length(p), &total);
      continue;
    }
    if (!has_active_methods(sc, p) || find_method(sc, find_let(sc, p), caller) == sc->undefined) {
      gc_unprotect_via_stack(sc);
      return wrong_type_error_nr(sc, caller, pos, p, number_type_description(sc, T_STRING));
    }
    // A total of 0 means that p comes first or has only empty strings before it. There is nothing
    // to join, so the method gets the original list.
    if (total == 0) {
      gc_unprotect_via_stack(sc);
      return find_and_apply_method(sc, p, caller, args);
    }
    /* The strings before p joined into one, in front of the rest. */
    zv_pointer prefix = make_empty_string(sc, total, 0);
    char *d = string_value(prefix);
    for (zv_pointer q = args; q != x; q = cdr(q)) {
      zv_int n = string_length(car(q));
      if (n > 0) memcpy(d, string_value(car(q)), size_t(n));
      d += n;
    }
    // For "ab" "cd" obj "e" the method receives ("abcd" obj "e"): the strings already passed
    // shrink to one, and the rest of the list is shared from p on, not copied.
    zv_pointer lst = cons(sc, prefix, x);
    gc_unprotect_via_stack(sc);
    return find_and_apply_method(sc, p, caller, lst);
  }
  // Covers a list holding nothing but empty strings. The flag is needed because a sum that
  // overflowed could wrap round to 0.
  if (total == 0 && !too_long) {
    gc_unprotect_via_stack(sc);
    return nil_string;
  }
  if (too_long || total > sc->max_string_length) {
    gc_unprotect_via_stack(sc);
    // A sum too large for zv_int cannot be shown, so the error reports the largest integer in its
    // place.
    return string_too_long_error(sc, caller, too_long ? ZV_INT_MAX : total);
  }
  zv_pointer r = make_empty_string(sc, total, 0);
  char *d = string_value(r);
  // The second pass repeats no type check, since the first one came to its end only if every
  // argument was a string. The lengths add up to total, so the copy exactly fills r.
  for (zv_pointer x = args; is_pair(x); x = cdr(x)) {
    zv_int n = string_length(car(x));
    if (n > 0) {
      memcpy(d, string_value(car(x)), size_t(n));
      d += n;
    }
  }
  gc_unprotect_via_stack(sc);
  return r;
}

zv_pointer g_string_append(zv_scheme *sc, zv_pointer args) {
  return g_string_append_1(sc, args, sc->string_append_symbol);
}

zv_pointer string_append_1(zv_scheme *sc, zv_pointer s1, zv_pointer s2) {
  // Anything that is not a string goes through the general form, which knows how to find a method
  // or name the argument at fault.
  if (!is_string(s1) || !is_string(s2))
    return g_string_append_1(sc, cons(sc, s1, cons(sc, s2, sc->nil)), sc->string_append_symbol);
  zv_int l1 = string_length(s1), l2 = string_length(s2), total;
  /* The limit holds for every form of string-append, copies of one string included. */
  if (__builtin_add_overflow(l1, l2, &total)) total = ZV_INT_MAX;
  if (total > sc->max_string_length) return string_too_long_error(sc, sc->string_append_symbol, total);
  if (total == 0) return nil_string; /* the shared immutable "", as for any other count of arguments */
  // With one side empty the other is still made into a new string, not returned itself, so
  // changing the result later cannot change the argument.
  if (l1 == 0) return make_string_with_length(sc, string_value(s2), l2);
  if (l2 == 0) return make_string_with_length(sc, string_value(s1), l1);
  zv_pointer r = make_empty_string(sc, total, 0);
  memcpy(string_value(r), string_value(s1), size_t(l1));
  memcpy(string_value(r) + l1, string_value(s2), size_t(l2));
  return r;
}

zv_pointer string_append_p_pp(zv_scheme *sc, zv_pointer s1, zv_pointer s2) { return string_append_1(sc, s1, s2); }

zv_pointer g_string_append_2(zv_scheme *sc, zv_pointer args) { return string_append_1(sc, car(args), cadr(args)); }

/* ---- substring and string-copy ---- */

/* The checks of substring: on success *start and *end hold the range and
 * the result is `unused`; otherwise the result of a method. */
static zv_pointer substring_range(zv_scheme *sc, zv_pointer args, zv_int *start, zv_int *end) {
  zv_pointer str = car(args);
  if (!is_string(str)) return method_or_bust(sc, str, sc->substring_symbol, args, T_STRING, 1);
  *end = string_length(str);
  // *end is set to the length just before, because start_and_end takes it as the limit. The start
  // index is required here: cdr(args) must be a pair.
  return start_and_end(sc, sc->substring_symbol, args, 2, cdr(args), start, end);
}

zv_pointer g_substring(zv_scheme *sc, zv_pointer args) {
  zv_int start, end;
  zv_pointer r = substring_range(sc, args, &start, &end);
  if (r != sc->unused) return r;
  if (end == start) return nil_string;
  // For "hello" with indexes 1 and 3, two bytes are taken from offset 1, giving "el".
  return make_string_with_length(sc, string_value(car(args)) + start, end - start);
}

zv_pointer g_substring_uncopied(zv_scheme *sc, zv_pointer args) {
  zv_int start, end;
  zv_pointer r = substring_range(sc, args, &start, &end);
  if (r != sc->unused) return r;
  // The result points into the bytes of the source string, so it is good only while that string
  // lives and its bytes stay unchanged. An empty range also gives a wrapper here, of length 0, and
  // not the shared empty string.
  return wrap_string(sc, string_value(car(args)) + start, end - start);
}

zv_pointer g_string_copy(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = sc->string_copy_symbol, source = car(args);
  if (!is_string(source)) return method_or_bust(sc, source, sym, args, T_STRING, 1);
  if (is_null(cdr(args))) return make_string_with_length(sc, string_value(source), string_length(source));
  zv_pointer dest = cadr(args);
  // Only the first argument can hand the call to a method; a destination of the wrong type is an
  // error at once.
  if (!is_string(dest)) return wrong_type_error_nr(sc, sym, 2, dest, number_type_description(sc, T_STRING));
  if (is_immutable(dest)) {
    static const char ctrl[] = "can't string-copy to ~S; it is immutable";
    immutable_object_error(sc, set_elist_2(sc, wrap_string(sc, ctrl, sizeof(ctrl) - 1), dest));
  }
  zv_int source_len = string_length(source), dest_len = string_length(dest), start = 0, end;
  zv_pointer rest = cddr(args);
  if (is_pair(rest)) {
    if (!is_t_integer(car(rest)))
      return wrong_type_error_nr(sc, sym, 3, car(rest), number_type_description(sc, T_INTEGER));
    start = integer(car(rest));
    // A negative start is clamped to 0 instead of being reported. Both optional indexes count
    // positions in dest; the source is read from its first byte.
    if (start < 0) start = 0;
    rest = cdr(rest);
  }
  if (is_pair(rest)) {
    if (!is_t_integer(car(rest)))
      return wrong_type_error_nr(sc, sym, 4, car(rest), number_type_description(sc, T_INTEGER));
    end = integer(car(rest));
    // A negative end leaves an empty range, so nothing is copied and dest is returned unchanged.
    if (end < 0) end = start;
  } else if (__builtin_add_overflow(start, source_len, &end))
    end = dest_len;
  // The copy is cut to what fits and no error is raised. With source "abc", a dest of length 10
  // and start 8, the end is first 11, then 10, so "ab" lands at 8 and 9. A start beyond dest gives
  // a negative count, which the next test turns into no copy.
  if (end > dest_len) end = dest_len;
  zv_int count = end - start;
  if (count > 0) {
    // An explicit end may ask for more bytes than the source has, so the count is also held to the
    // source length.
    if (count > source_len) count = source_len;
    /* source and dest may be the same string */
    memmove(string_value(dest) + start, string_value(source), size_t(count));
  }
  return dest;
}

/* ---- uncopied temporaries ---- */

/* The C function cached in an optimized call pair (valid with has-fn). */
static zv_function cached_c_function(zv_pointer call) {
  zv_function f;
  // The field is declared as something other than a function pointer, so the bits are moved with
  // memcpy and not through a cast. Without T_HAS_FN on the call the result means nothing.
  memcpy(&f, &call->object.cons.o2, sizeof(f));
  return f;
}

/* Points call at the function record fn and caches fn's C function. */
static void switch_call_function(zv_pointer call, zv_pointer fn) {
  // If there is no suitable record the call is left untouched, which is harmless: it keeps its
  // copying function.
  if (!fn || !is_plain_c_function(fn)) return;
  zv_function f = fn->object.fnc.ff;
  call->object.cons.opt1 = fn;
  // The record and the cached pointer must name the same function, so they are changed together,
  // and the flag marks the cache as valid.
  memcpy(&call->object.cons.o2, &f, sizeof(f));
  set_flag(call, T_HAS_FN);
}

/* Whether every argument of the call expression is a constant or a
 * variable, whose evaluation runs no code. */
static bool has_quiet_arguments(zv_pointer call) {
  for (zv_pointer p = cdr(call); is_pair(p); p = cdr(p))
    if (is_pair(car(p))) return false;
  return true;
}

/* Which kind of argument call an optimized argument expression is. */
enum temp_kind { TEMP_NONE, TEMP_SUBSTRING, TEMP_SYMBOL_NAME, TEMP_PORT_TEXT };

// Goes by the cached C function and not by the name at the head of the call. The flags are tested
// first because the cache may be read only when T_HAS_FN is set; an argument not yet optimized is
// therefore TEMP_NONE and goes on copying.
static temp_kind temp_kind_of(zv_pointer arg) {
  if (!is_pair(arg) || !is_symbol(car(arg)) || !has_flag(arg, T_OPTIMIZED) || has_flag(arg, T_UNSAFELY_OPT) ||
      !has_flag(arg, T_HAS_FN))
    return TEMP_NONE;
  zv_function f = cached_c_function(arg);
  if (f == g_substring) return TEMP_SUBSTRING;
  if (f == g_symbol_to_string) return TEMP_SYMBOL_NAME;
  // Only the form with exactly one argument qualifies; with none or with more, get-output-string
  // keeps copying.
  if (f == g_get_output_string && is_pair(cdr(arg)) && is_null(cddr(arg))) return TEMP_PORT_TEXT;
  return TEMP_NONE;
}

/* A wrapper borrows its lender's bytes and is handed out again by the 8th
 * wrap_string after it, so one may reach the consuming built-in only when
 * nothing can run between its making and that built-in's reading it, and
 * when the built-in cannot hand it on to Scheme code. So every argument of
 * the call must be a constant other than a symbol, or one of these calls
 * whose own arguments are constants or variables (the variables keep the
 * lenders alive). Any other argument could run Scheme code (reusing the
 * ring, collecting or rewriting a lender), and a variable's value could be
 * an object whose method would receive the argument list; with such an
 * argument every substring and get-output-string keeps copying, and so do
 * those of eval-string, which runs code while it reads its text. The
 * symbol->string variant lends the symbol's own immutable, permanent name
 * (a gensym's is copied), which is always safe. */
void check_for_substring_temp(zv_scheme *sc, zv_pointer expr) {
  bool lend = car(expr) != sc->eval_string_symbol;
  // This pass only decides and changes nothing, so an unsuitable last argument can still stop the
  // lending of the first. For (string-append (substring s 0 2) "x") lend stays true; with a
  // variable t in place of "x" it becomes false.
  for (zv_pointer p = cdr(expr); is_pair(p) && lend; p = cdr(p)) {
    zv_pointer arg = car(p);
    if (!is_pair(arg) && !is_symbol(arg)) continue;
    temp_kind k = temp_kind_of(arg);
    if (k == TEMP_NONE || !has_quiet_arguments(arg)) lend = false;
  }
  // Candidates are collected before any is switched. At most STRING_WRAPPERS of them are taken, so
  // the ring cannot come round and reuse a wrapper within the same call; further ones keep
  // copying.
  zv_pointer temps[STRING_WRAPPERS];
  int32_t wrappers = 0;
  for (zv_pointer p = cdr(expr); is_pair(p); p = cdr(p)) {
    zv_pointer arg = car(p);
    switch (temp_kind_of(arg)) {
    // Switched whatever lend says, because a symbol's name does not depend on a wrapper staying
    // valid.
    case TEMP_SYMBOL_NAME: switch_call_function(arg, sc->symbol_to_string_uncopied); break;
    case TEMP_SUBSTRING:
    case TEMP_PORT_TEXT:
      if (lend && wrappers < STRING_WRAPPERS) temps[wrappers++] = arg;
      break;
    default: break;
    }
  }
  for (int32_t i = 0; i < wrappers; i++)
    switch_call_function(temps[i], (cached_c_function(temps[i]) == g_substring) ? sc->substring_uncopied
                                                                                 : sc->get_output_string_uncopied);
}

zv_pointer string_append_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  // Lending is considered for every number of arguments, while the variant string_append_2 reads
  // exactly two and is chosen only then.
  check_for_substring_temp(sc, expr);
  return (args == 2) ? sc->string_append_2 : f;
}

zv_pointer string_substring_chooser(zv_scheme *sc, zv_pointer f, int32_t, zv_pointer expr, bool) {
  check_for_substring_temp(sc, expr);
  return f;
}

zv_pointer string_copy_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  // Only the form with a source alone may borrow. With a destination, g_string_copy writes into
  // its second argument and returns it, so a borrowed one would pass the write on to its lender
  // and hand the wrapper to Scheme code.
  if (args == 1) check_for_substring_temp(sc, expr);
  return f;
}

/* ---- comparison kernels ---- */

int32_t scheme_strcmp(zv_pointer s1, zv_pointer s2) {
  // The result is exactly -1, 0 or 1, unlike memcmp's, because callers test it with == and !=
  // against those values. Bytes compare as unsigned, and a zero byte does not end a string.
  zv_int l1 = string_length(s1), l2 = string_length(s2);
  zv_int n = (l1 < l2) ? l1 : l2;
  if (n > 0) {
    int r = memcmp(string_value(s1), string_value(s2), size_t(n));
    if (r != 0) return (r < 0) ? -1 : 1;
  }
  // Reached when the shared part is equal, so the shorter string comes first: "ab" against "abc"
  // compares 2 bytes and gives -1.
  return (l1 < l2) ? -1 : ((l1 > l2) ? 1 : 0);
}

bool scheme_strings_are_equal(zv_pointer s1, zv_pointer s2) {
  zv_int len = string_length(s1);
  // Differing lengths settle the answer without reading any bytes.
  if (len != string_length(s2)) return false;
  return len == 0 || memcmp(string_value(s1), string_value(s2), size_t(len)) == 0;
}

int32_t scheme_strcasecmp(zv_pointer s1, zv_pointer s2) {
  zv_int l1 = string_length(s1), l2 = string_length(s2);
  zv_int n = (l1 < l2) ? l1 : l2;
  const uint8_t *a = (const uint8_t *)string_value(s1), *b = (const uint8_t *)string_value(s2);
  // Both bytes go through the uppers table before they are compared, so the order is that of the
  // mapped bytes, not of the original ones. As in scheme_strcmp, the result is exactly -1, 0 or 1.
  for (zv_int i = 0; i < n; i++) {
    uint8_t ua = uppers[a[i]], ub = uppers[b[i]];
    if (ua != ub) return (ua < ub) ? -1 : 1;
  }
  return (l1 < l2) ? -1 : ((l1 > l2) ? 1 : 0);
}

// Equality alone can reject on length first, which scheme_strcasecmp cannot do as it must also
// find the order.
bool scheme_strequal_ci(zv_pointer s1, zv_pointer s2) {
  zv_int len = string_length(s1);
  if (len != string_length(s2)) return false;
  const uint8_t *a = (const uint8_t *)string_value(s1), *b = (const uint8_t *)string_value(s2);
  for (zv_int i = 0; i < len; i++)
    if (uppers[a[i]] != uppers[b[i]]) return false;
  return true;
}

bool is_string_via_method(zv_scheme *sc, zv_pointer p) {
  if (is_string(p)) return true;
  // An object can pass for a string by answering its string? method with anything but #f.
  return has_active_methods(sc, p) && apply_boolean_method(sc, p, sc->is_string_symbol) != sc->F;
}

zv_pointer string_check_method(zv_scheme *sc, zv_pointer caller, zv_pointer x, zv_pointer args) {
  // x is the pair whose comparison has just failed, and its own element is already known to be a
  // string, so checking starts after it. The result is #f or an error: `(string<? "b" "a" 1)` is
  // still an error although the answer was settled.
  for (zv_pointer p = cdr(x); is_pair(p); p = cdr(p))
    if (!is_string_via_method(sc, car(p)))
      return wrong_type_error_nr(sc, caller, position_of(p, args), car(p), number_type_description(sc, T_STRING));
  return sc->F;
}

/* ---- comparison built-ins ---- */

zv_pointer g_strings_are_equal(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = sc->string_eq_symbol, first = car(args);
  if (!is_string(first)) return method_or_bust(sc, first, sym, args, T_STRING, 1);
  bool equal = true;
  int32_t pos = 2;
  /* Every argument is checked, also after a mismatch. */
  for (zv_pointer x = cdr(args); is_pair(x); x = cdr(x), pos++) {
    zv_pointer p = car(x);
    // The very same object needs neither a type check nor a comparison, since first is known to be
    // a string.
    if (p == first) continue;
    // The method gets a list that starts with first and goes on from p; the strings between them
    // are dropped. pos still counts in the original list, for the error message.
    if (!is_string(p)) return method_or_bust(sc, p, sym, set_ulist_1(sc, first, x), T_STRING, pos);
    if (equal) equal = scheme_strings_are_equal(first, p);
  }
  return equal ? sc->T : sc->F;
}

/* The loop of the ordering comparisons: pass(prev, a) decides each adjacent
 * pair; a non-string before the answer is known gets the comparison's own
 * method with (prev a ...), afterwards only string? can excuse it. */
template <typename Pass>
static inline zv_pointer string_compare_loop(zv_scheme *sc, zv_pointer args, zv_pointer sym, Pass pass) {
  zv_pointer prev = car(args);
  if (!is_string(prev)) return method_or_bust(sc, prev, sym, args, T_STRING, 1);
  int32_t pos = 2;
  for (zv_pointer x = cdr(args); is_pair(x); x = cdr(x), pos++) {
    zv_pointer a = car(x);
    if (!is_string(a)) return method_or_bust(sc, a, sym, set_ulist_1(sc, prev, x), T_STRING, pos);
    // The first failing pair settles the answer as #f. For "a" "c" "b" "d" under string<?, the
    // pair "c" "b" fails, "d" is only checked for being a string, and #f is returned.
    if (!pass(prev, a)) return string_check_method(sc, sym, x, args);
    prev = a;
  }
  // Also the result for a single string, which has no pair that could fail.
  return sc->T;
}

zv_pointer g_string_cmp(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym) {
  // val is the kernel result every adjacent pair must give: -1 for ascending order, 1 for
  // descending. It works only because the kernels return no other non-zero values.
  return string_compare_loop(sc, args, sym, [val](zv_pointer a, zv_pointer b) { return scheme_strcmp(a, b) == val; });
}

zv_pointer g_string_cmp_not(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym) {
  // Here val is the one result that is ruled out, which gives the comparisons that admit equality:
  // "not 1" means less or equal, "not -1" greater or equal.
  return string_compare_loop(sc, args, sym, [val](zv_pointer a, zv_pointer b) { return scheme_strcmp(a, b) != val; });
}

zv_pointer g_string_ci_cmp(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym) {
  // Equality uses its own kernel, which can stop at a difference in length; the two orderings need
  // the full comparison.
  if (val == 0) return string_compare_loop(sc, args, sym, scheme_strequal_ci);
  return string_compare_loop(sc, args, sym,
                             [val](zv_pointer a, zv_pointer b) { return scheme_strcasecmp(a, b) == val; });
}

zv_pointer g_string_ci_cmp_not(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym) {
  return string_compare_loop(sc, args, sym,
                             [val](zv_pointer a, zv_pointer b) { return scheme_strcasecmp(a, b) != val; });
}

zv_pointer g_strings_are_less(zv_scheme *sc, zv_pointer args) { return g_string_cmp(sc, args, -1, sc->string_lt_symbol); }
zv_pointer g_strings_are_greater(zv_scheme *sc, zv_pointer args) {
  return g_string_cmp(sc, args, 1, sc->string_gt_symbol);
}
zv_pointer g_strings_are_leq(zv_scheme *sc, zv_pointer args) {
  return g_string_cmp_not(sc, args, 1, sc->string_leq_symbol);
}
zv_pointer g_strings_are_geq(zv_scheme *sc, zv_pointer args) {
  return g_string_cmp_not(sc, args, -1, sc->string_geq_symbol);
}
zv_pointer g_strings_are_ci_equal(zv_scheme *sc, zv_pointer args) {
  return g_string_ci_cmp(sc, args, 0, sc->string_ci_eq_symbol);
}
zv_pointer g_strings_are_ci_less(zv_scheme *sc, zv_pointer args) {
  return g_string_ci_cmp(sc, args, -1, sc->string_ci_lt_symbol);
}
zv_pointer g_strings_are_ci_greater(zv_scheme *sc, zv_pointer args) {
  return g_string_ci_cmp(sc, args, 1, sc->string_ci_gt_symbol);
}
zv_pointer g_strings_are_ci_leq(zv_scheme *sc, zv_pointer args) {
  return g_string_ci_cmp_not(sc, args, 1, sc->string_ci_leq_symbol);
}
zv_pointer g_strings_are_ci_geq(zv_scheme *sc, zv_pointer args) {
  return g_string_ci_cmp_not(sc, args, -1, sc->string_ci_geq_symbol);
}

/* ---- typed and call-site variants ---- */

bool string_eq_b_unchecked(zv_pointer p1, zv_pointer p2) { return scheme_strings_are_equal(p1, p2); }
// In these unchecked forms both arguments must already be strings, since nothing here tests them.
// They serve as the template arguments of string_b_7pp and string_2, which make that check.
bool string_lt_b_unchecked(zv_pointer p1, zv_pointer p2) { return scheme_strcmp(p1, p2) == -1; }
bool string_gt_b_unchecked(zv_pointer p1, zv_pointer p2) { return scheme_strcmp(p1, p2) == 1; }
bool string_leq_b_unchecked(zv_pointer p1, zv_pointer p2) { return scheme_strcmp(p1, p2) != 1; }
bool string_geq_b_unchecked(zv_pointer p1, zv_pointer p2) { return scheme_strcmp(p1, p2) != -1; }
// Uses the ordering kernel, not scheme_strequal_ci; the answer is the same, as a result of 0
// requires equal lengths and equal mapped bytes.
bool string_ci_eq_b_unchecked(zv_pointer p1, zv_pointer p2) { return scheme_strcasecmp(p1, p2) == 0; }
bool string_ci_lt_b_unchecked(zv_pointer p1, zv_pointer p2) { return scheme_strcasecmp(p1, p2) == -1; }
bool string_ci_gt_b_unchecked(zv_pointer p1, zv_pointer p2) { return scheme_strcasecmp(p1, p2) == 1; }
bool string_ci_leq_b_unchecked(zv_pointer p1, zv_pointer p2) { return scheme_strcasecmp(p1, p2) != 1; }
bool string_ci_geq_b_unchecked(zv_pointer p1, zv_pointer p2) { return scheme_strcasecmp(p1, p2) != -1; }

/* Checked two-argument form: a non-string's method gets (p1 p2) and counts
 * as true unless it answers #f. */
template <zv_b_pp_t rel> static inline bool string_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2, zv_pointer sym) {
  if (!is_string(p1)) return method_or_bust_pp(sc, p1, sym, p1, p2, T_STRING, 1) != sc->F;
  if (!is_string(p2)) return method_or_bust_pp(sc, p2, sym, p1, p2, T_STRING, 2) != sc->F;
  // rel is a template argument, so each comparison gets its own copy of this function, with the
  // relation fixed at compile time.
  return rel(p1, p2);
}

bool string_eq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return string_b_7pp<string_eq_b_unchecked>(sc, p1, p2, sc->string_eq_symbol);
}
bool string_lt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return string_b_7pp<string_lt_b_unchecked>(sc, p1, p2, sc->string_lt_symbol);
}
bool string_gt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return string_b_7pp<string_gt_b_unchecked>(sc, p1, p2, sc->string_gt_symbol);
}
bool string_leq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return string_b_7pp<string_leq_b_unchecked>(sc, p1, p2, sc->string_leq_symbol);
}
bool string_geq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return string_b_7pp<string_geq_b_unchecked>(sc, p1, p2, sc->string_geq_symbol);
}
bool string_ci_eq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return string_b_7pp<string_ci_eq_b_unchecked>(sc, p1, p2, sc->string_ci_eq_symbol);
}
bool string_ci_lt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return string_b_7pp<string_ci_lt_b_unchecked>(sc, p1, p2, sc->string_ci_lt_symbol);
}
bool string_ci_gt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return string_b_7pp<string_ci_gt_b_unchecked>(sc, p1, p2, sc->string_ci_gt_symbol);
}
bool string_ci_leq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return string_b_7pp<string_ci_leq_b_unchecked>(sc, p1, p2, sc->string_ci_leq_symbol);
}
bool string_ci_geq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return string_b_7pp<string_ci_geq_b_unchecked>(sc, p1, p2, sc->string_ci_geq_symbol);
}

/* Two arguments at a call site; a non-string's method gets the whole list. */
template <zv_b_pp_t rel> static inline zv_pointer string_2(zv_scheme *sc, zv_pointer args, zv_pointer sym) {
  zv_pointer p1 = car(args), p2 = cadr(args);
  if (!is_string(p1)) return method_or_bust(sc, p1, sym, args, T_STRING, 1);
  if (!is_string(p2)) return method_or_bust(sc, p2, sym, args, T_STRING, 2);
  // Reached only with two strings, which is what rel requires. Exactly the first two arguments are
  // read, so a chooser may install these forms only for a count of 2.
  return rel(p1, p2) ? sc->T : sc->F;
}

zv_pointer g_string_equal_2(zv_scheme *sc, zv_pointer args) {
  return string_2<string_eq_b_unchecked>(sc, args, sc->string_eq_symbol);
}

// Chosen when the second argument is a string literal in the source. That is why cadr(args) is
// compared without a type check, and why this form must not be used for any other call.
zv_pointer g_string_equal_2c(zv_scheme *sc, zv_pointer args) {
  zv_pointer p1 = car(args);
  if (!is_string(p1)) return method_or_bust(sc, p1, sc->string_eq_symbol, args, T_STRING, 1);
  return scheme_strings_are_equal(p1, cadr(args)) ? sc->T : sc->F;
}

zv_pointer g_string_less_2(zv_scheme *sc, zv_pointer args) {
  return string_2<string_lt_b_unchecked>(sc, args, sc->string_lt_symbol);
}

zv_pointer g_string_greater_2(zv_scheme *sc, zv_pointer args) {
  return string_2<string_gt_b_unchecked>(sc, args, sc->string_gt_symbol);
}

zv_pointer string_equal_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  check_for_substring_temp(sc, expr);
  if (args != 2) return f;
  // caddr(expr) is the second argument as written, so this tests for a literal string; a variable
  // that merely holds a string at run time gets string_equal_2. A literal in first place brings no
  // special form.
  return is_string(caddr(expr)) ? sc->string_equal_2c : sc->string_equal_2;
}

zv_pointer string_less_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  check_for_substring_temp(sc, expr);
  // Any other number of arguments keeps f, the general form that walks the whole list.
  return (args == 2) ? sc->string_less_2 : f;
}

zv_pointer string_greater_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  // Runs before the count is looked at, so nested substring calls can lend their bytes whichever
  // function is chosen. That holds for the general form too, which only reads its strings and
  // returns a boolean.
  check_for_substring_temp(sc, expr);
  return (args == 2) ? sc->string_greater_2 : f;
}
