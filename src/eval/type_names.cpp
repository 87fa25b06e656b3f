/* Type names in messages and the prepackaged argument errors: the words that
 * name a value's type, the permanent info lists that carry a message's pieces
 * to zv_error without allocating, and the C-callable raisers built on them. */
#include <string.h>

#include <initializer_list>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/strings.h"
#include "eval/c_objects.h"
#include "eval/error.h"
#include "io/ports.h"

/* The four info lists: record field, length with the template, template. */
#define ZV_ERROR_INFO_LISTS(X)                                                     \
  X(wrong_type_arg_info, 6, "~A ~:D argument, ~S, is ~A but should be ~A")        \
  X(simple_wrong_type_arg_info, 5, "~A argument, ~S, is ~A but should be ~A")     \
  X(out_of_range_info, 5, "~A ~:D argument, ~S, is out of range (~A)")            \
  X(simple_out_of_range_info, 4, "~A argument, ~S, is out of range (~A)")

/* ---- start-up ---- */

/* A permanent list of n pairs: the template string, then n - 1 places. */
static zv_pointer make_info_list(zv_scheme *sc, int n, const char *ctrl) {
  // Built back to front: each new cell's cdr is the list so far, so the last cell made is the
  // head. That head takes the template, which leaves n - 1 places holding nil until a raiser fills
  // them. The n of an info list is therefore one more than its template's directives: "~A
  // argument, ~S, is out of range (~A)" has three, so n is 4. n must be at least 1, or the set_car
  // after the loop would write to nil.
  zv_pointer lst = sc->nil;
  for (int i = 0; i < n; i++) {
    zv_pointer p = alloc_pointer(sc);
    set_full_type(p, SCRATCH_PAIR_TYPE);
    set_car(p, sc->nil);
    set_cdr(p, lst);
    lst = p;
  }
  set_car(lst, zv_make_permanent_string(sc, ctrl));
  return lst;
}

// Does nothing while the symbol table is missing, so the field stays null and a later call can
// still fill it.
static void ensure_symbol(zv_scheme *sc, zv_pointer *field, const char *name) {
  if (!*field && sc->symbol_table) *field = make_symbol(sc, name);
}

// Safe to call repeatedly: a field that is already set is kept, so a second call only fills what
// the first could not. Names and info lists need no symbol table, but the four symbols do, so an
// early call can leave those null.
void init_prepackaged_errors(zv_scheme *sc) {
  ensure_symbol(sc, &sc->wrong_type_arg_symbol, "wrong-type-arg");
  ensure_symbol(sc, &sc->out_of_range_symbol, "out-of-range");
  ensure_symbol(sc, &sc->wrong_number_of_args_symbol, "wrong-number-of-args");
  ensure_symbol(sc, &sc->class_name_symbol, "class-name");
  for (int i = 0; i < NUM_TYPES; i++)
    if (!sc->prepackaged_type_names[i])
      sc->prepackaged_type_names[i] = zv_make_permanent_string(sc, type_names_with_article[i]);
#define ZV_MAKE_INFO_LIST(field, n, ctrl) \
  if (!sc->field) sc->field = make_info_list(sc, n, ctrl);
  ZV_ERROR_INFO_LISTS(ZV_MAKE_INFO_LIST)
#undef ZV_MAKE_INFO_LIST
}

// The start-up loop and the lookups below index this array by type code and test only against
// NUM_TYPES, so the array must have exactly that many entries.
static_assert(sizeof(((zv_scheme *)nullptr)->prepackaged_type_names) / sizeof(zv_pointer) == NUM_TYPES,
              "one prepackaged type name per type code");

/* Every raiser starts here; after start-up it costs two tests. */
static inline void prepackaged_errors_ready(zv_scheme *sc) {
  // The two tests cover the two halves of the set-up. The list tested is the last one in
  // ZV_ERROR_INFO_LISTS, so once it is set the three before it are too; a list added after it
  // would need the test moved. The symbol is tested separately because it stays null if the first
  // call came before the symbol table existed.
  if (!sc->simple_out_of_range_info || !sc->wrong_number_of_args_symbol) init_prepackaged_errors(sc);
}

/* ---- type names ---- */

const char *make_type_name(zv_scheme *sc, const char *name, article_t article) {
  // The result lives in sc->typnam, which the next call overwrites, so a caller must be done with
  // one name before asking for another. A null name counts as empty.
  size_t slen = name ? strlen(name) : 0;
  if (slen > size_t(INT32_MAX) / 2) slen = size_t(INT32_MAX) / 2; /* no type name is that long */
  // Eight spare bytes cover the longest article, "an " with three characters, and the terminating
  // null.
  size_t len = slen + 8;
  if (len > size_t(sc->typnam_len)) {
    /* Permanent memory, grown by doubling: the buffers left behind add up to
     * less than the last one, and all go with the interpreter. */
    size_t size = size_t(sc->typnam_len) * 2;
    if (size < len) size = len;
    // When doubling would no longer fit typnam_len, the exact length is taken instead. It fits
    // because slen was capped above, and it is still larger than the old buffer because this
    // branch runs only when len exceeds it.
    if (size > size_t(INT32_MAX)) size = len;
    sc->typnam = permalloc(sc, size);
    sc->typnam_len = int32_t(size);
  }
  char *p = sc->typnam;
  size_t i = 0;
  if (article == INDEFINITE_ARTICLE) {
    p[i++] = 'a';
    // Without the slen test an empty name would get "an", since strchr also finds the terminating
    // null of its search string. "input port" becomes "an input port" and "string port" becomes "a
    // string port".
    if (slen > 0 && strchr("aeiou", name[0])) p[i++] = 'n';
    p[i++] = ' ';
  }
  if (slen > 0) memcpy(p + i, name, slen);
  p[i + slen] = '\0';
  return p;
}

// Reads fixed tables and leaves the shared buffer alone. A code outside the type range gives null,
// which type_name turns into a fallback text.
const char *type_name_from_type(int32_t typ, article_t article) {
  if (typ < 0 || typ >= NUM_TYPES) return nullptr;
  return (article == NO_ARTICLE) ? type_names[typ] : type_names_with_article[typ];
}

/* The name of a c-object's C type, or null for a tag this interpreter did not give out. */
static const char *c_object_type_name(zv_scheme *sc, zv_pointer p) {
  c_object_t *t = c_object_type_record_checked(sc, p);
  return (t && is_string(t->scheme_name)) ? string_value(t->scheme_name) : nullptr;
}

/* The symbol an open object's class-name method holds, or null. */
static zv_pointer class_name_of(zv_scheme *sc, zv_pointer let) {
  // The symbol is null if set-up ran before the symbol table existed. A class-name value that is
  // not a symbol is ignored, so callers fall back to the plain type name.
  if (!sc->class_name_symbol || !is_let(let)) return nullptr;
  zv_pointer c = find_method(sc, let, sc->class_name_symbol);
  return is_symbol(c) ? c : nullptr;
}

// C-objects, ports and open lets get a more precise name, written to the shared buffer by
// make_type_name. If a c-object has no usable type name or a let no class-name symbol, the switch
// is left and the type code's table entry is used. The result can thus be overwritten by the next
// type_name call.
const char *type_name(zv_scheme *sc, zv_pointer arg, article_t article) {
  switch (type(arg)) {
  case T_C_OBJECT: {
    const char *name = c_object_type_name(sc, arg);
    if (name) return make_type_name(sc, name, article);
    break;
  }
  case T_INPUT_PORT:
    return make_type_name(sc,
                          is_file_port(arg)     ? "input file port"
                          : is_string_port(arg) ? "input string port"
                                                : "input port",
                          article);
  case T_OUTPUT_PORT:
    return make_type_name(sc,
                          is_file_port(arg)     ? "output file port"
                          : is_string_port(arg) ? "output string port"
                                                : "output port",
                          article);
  case T_LET:
    if (has_active_methods(sc, arg)) {
      zv_pointer c = class_name_of(sc, arg);
      if (c) return make_type_name(sc, symbol_name(c), article);
    }
    break;
  default:
    break;
  }
  const char *name = type_name_from_type(type(arg), article);
  return name ? name : "messed up object";
}

static zv_pointer text_cell(zv_scheme *sc, const char *text) { return wrap_string(sc, text, zv_int(strlen(text))); }

/* A process-wide description string, or a temporary one if there is none yet. */
static zv_pointer description(zv_scheme *sc, zv_pointer d, const char *text) { return d ? d : text_cell(sc, text); }

zv_pointer prepackaged_type_name(zv_scheme *sc, zv_pointer x) {
  // Tested before the type, so an open object of whatever type is named by its class-name symbol.
  // Without such a symbol it is named by its type like other values.
  if (has_active_methods(sc, x)) {
    zv_pointer c = class_name_of(sc, find_let(sc, x));
    if (c) return symbol_name_cell(c);
  }
  switch (type(x)) {
  case T_INPUT_PORT:
    if (is_file_port(x)) return description(sc, an_input_file_port_string, "an input file port");
    if (is_string_port(x)) return description(sc, an_input_string_port_string, "an input string port");
    return description(sc, an_input_port_string, "an input port");
  case T_OUTPUT_PORT:
    if (is_file_port(x)) return description(sc, an_output_file_port_string, "an output file port");
    if (is_string_port(x)) return description(sc, an_output_string_port_string, "an output string port");
    return description(sc, an_output_port_string, "an output port");
  case T_C_OBJECT: {
    const char *name = c_object_type_name(sc, x);
    if (name) return text_cell(sc, name);
    break;
  }
  default:
    break;
  }
  // The fallback for types without a special name, and for c-objects whose record gives none. The
  // range test comes first because the type byte can hold values beyond the table.
  uint8_t t = type(x);
  if (t < NUM_TYPES && sc->prepackaged_type_names[t] && is_string(sc->prepackaged_type_names[t]))
    return sc->prepackaged_type_names[t];
  return text_cell(sc, "unknown type!");
}

zv_pointer type_name_string(zv_scheme *sc, zv_pointer arg) {
  // The opposite order to prepackaged_type_name: the type code's stored name wins, so with the
  // table filled an open let's class-name is not looked up here. type_name is reached only when
  // there is no stored name.
  uint8_t t = type(arg);
  if (t < NUM_TYPES && sc->prepackaged_type_names[t] && is_string(sc->prepackaged_type_names[t]))
    return sc->prepackaged_type_names[t];
  return text_cell(sc, type_name(sc, arg, INDEFINITE_ARTICLE));
}

/* ---- the prepackaged errors ---- */

/* Sets the places of an info list after its template, in order. */
static void fill_info(zv_pointer info, std::initializer_list<zv_pointer> places) {
  // Starts at the second cell, so the template is never overwritten. The number of places must
  // match the list's n - 1, since the loop does not test for the end. Each list is shared by all
  // errors of its kind, so a new error replaces the pieces of the previous one.
  zv_pointer p = cdr(info);
  for (zv_pointer x : places) {
    set_car(p, x);
    p = cdr(p);
  }
}

zv_pointer wrong_type_arg_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg_n, zv_pointer arg,
                                            zv_pointer typnam, zv_pointer descr) {
  prepackaged_errors_ready(sc);
  // sc->unused means the caller did not work out the type name. The lookup must follow
  // prepackaged_errors_ready, which fills the names and the class-name symbol it depends on.
  if (typnam == sc->unused) typnam = prepackaged_type_name(sc, arg);
  fill_info(sc->wrong_type_arg_info, {caller, arg_n, arg, typnam, descr});
  return zv_error(sc, sc->wrong_type_arg_symbol, sc->wrong_type_arg_info);
}

// For callers with no argument position to report: the place for arg_n is gone, but the error
// symbol is the same, so a handler for wrong-type-arg sees both forms.
zv_pointer simple_wrong_type_arg_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg,
                                                   zv_pointer typnam, zv_pointer descr) {
  prepackaged_errors_ready(sc);
  if (typnam == sc->unused) typnam = prepackaged_type_name(sc, arg);
  fill_info(sc->simple_wrong_type_arg_info, {caller, arg, typnam, descr});
  return zv_error(sc, sc->wrong_type_arg_symbol, sc->simple_wrong_type_arg_info);
}

// The last place, descr, lands in the parentheses of the template and gives the reason. No type
// name is needed, so none is looked up.
zv_pointer out_of_range_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg_n, zv_pointer arg,
                                          zv_pointer descr) {
  prepackaged_errors_ready(sc);
  fill_info(sc->out_of_range_info, {caller, arg_n, arg, descr});
  return zv_error(sc, sc->out_of_range_symbol, sc->out_of_range_info);
}

zv_pointer simple_out_of_range_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg,
                                                 zv_pointer descr) {
  prepackaged_errors_ready(sc);
  fill_info(sc->simple_out_of_range_info, {caller, arg, descr});
  return zv_error(sc, sc->out_of_range_symbol, sc->simple_out_of_range_info);
}

static zv_pointer caller_name(zv_pointer caller) { return is_symbol(caller) ? symbol_name_cell(caller) : caller; }

zv_pointer wrong_type_error_nr(zv_scheme *sc, zv_pointer caller, zv_int arg_n, zv_pointer arg, zv_pointer descr) {
  // Positions count from 1: arg_n 2 takes the numbered message, while 0 or less means no position
  // and takes the simple one.
  if (arg_n > 0)
    return wrong_type_arg_error_prepackaged(sc, caller_name(caller), wrap_integer(sc, arg_n), arg, sc->unused,
                                            descr);
  return simple_wrong_type_arg_error_prepackaged(sc, caller_name(caller), arg, sc->unused, descr);
}

zv_pointer out_of_range_error_nr(zv_scheme *sc, zv_pointer caller, zv_int arg_n, zv_pointer arg, zv_pointer descr) {
  if (arg_n > 0)
    return out_of_range_error_prepackaged(sc, caller_name(caller), wrap_integer(sc, arg_n), arg, descr);
  return simple_out_of_range_error_prepackaged(sc, caller_name(caller), arg, descr);
}

// Here ctrl is itself a control string, and args is passed as one argument however many elements
// it holds, so ctrl should have one directive for the whole list.
zv_pointer wrong_number_of_args_error(zv_scheme *sc, const char *ctrl, zv_pointer args) {
  prepackaged_errors_ready(sc);
  return zv_error(sc, sc->wrong_number_of_args_symbol, set_elist_2(sc, text_cell(sc, ctrl), args));
}

/* ---- the C interface ---- */

/* A temporary string of a host text; null reads as "". */
static zv_pointer c_text(zv_scheme *sc, const char *text) {
  return text ? wrap_string(sc, text, zv_int(strlen(text))) : wrap_string(sc, "", 0);
}

zv_pointer zv_wrong_type_arg_error(zv_scheme *sc, const char *caller, zv_int arg_n, zv_pointer arg,
                                   const char *descr) {
  // Needed here although the raisers below also call it: type_name_string is evaluated as an
  // argument, before the raiser is entered, and reads the table of names.
  prepackaged_errors_ready(sc);
  zv_pointer who = c_text(sc, caller), what = c_text(sc, descr);
  if (arg_n > 0)
    return wrong_type_arg_error_prepackaged(sc, who, wrap_integer(sc, arg_n), arg, type_name_string(sc, arg), what);
  return simple_wrong_type_arg_error_prepackaged(sc, who, arg, type_name_string(sc, arg), what);
}

zv_pointer zv_out_of_range_error(zv_scheme *sc, const char *caller, zv_int arg_n, zv_pointer arg,
                                 const char *descr) {
  zv_pointer who = c_text(sc, caller), what = c_text(sc, descr);
  if (arg_n > 0) return out_of_range_error_prepackaged(sc, who, wrap_integer(sc, arg_n), arg, what);
  return simple_out_of_range_error_prepackaged(sc, who, arg, what);
}

/* The host's text is never a control string: a tilde in it prints as itself.
 * Its first ~S or ~A (not after an escaping tilde) marks where args go; the
 * text around it is passed as two plain arguments. */
zv_pointer zv_wrong_number_of_args_error(zv_scheme *sc, const char *caller, zv_pointer args) {
  static const char around_s[] = "~A~S~A", around_a[] = "~A~A~A", after[] = "~A ~S";
  prepackaged_errors_ready(sc);
  const char *text = caller ? caller : "";
  zv_int len = zv_int(strlen(text));
  // Stopping one short of the end keeps text[i + 1] inside the text, so a lone tilde at the end is
  // plain text and an empty text skips the loop.
  for (zv_int i = 0; i + 1 < len; i++) {
    if (text[i] != '~') continue;
    char d = text[i + 1];
    if (d == 'S' || d == 's' || d == 'A' || d == 'a') {
      bool written = (d == 'S' || d == 's');
      // Both templates are six characters long, so one sizeof serves either. For "foo: ~S bad" the
      // tilde is at 5 and the length is 11, so the pieces are the first 5 characters, "foo: ", and
      // the 4 from index 7, " bad", with args between them.
      zv_pointer ctrl = wrap_string(sc, written ? around_s : around_a, sizeof(around_s) - 1);
      return zv_error(sc, sc->wrong_number_of_args_symbol,
                      set_elist_4(sc, ctrl, wrap_string(sc, text, i), args, wrap_string(sc, text + i + 2, len - i - 2)));
    }
    i++; /* skip the directive's letter, so "~~S" is no directive */
  }
  // With no directive in the text, args follow it after a space: "f" with (1 2) reads "f (1 2)".
  return zv_error(sc, sc->wrong_number_of_args_symbol,
                  set_elist_3(sc, wrap_string(sc, after, sizeof(after) - 1), c_text(sc, text), args));
}
