/* The built-in table itself: builtins.def expanded into rows that hold the
 * real C bodies, plus the shared-signature list, and compile-time checks of
 * every row's signature text and argument counts. */
#include "eval/builtins.h"

#include "core/gc.h"
#include "eval/builtin_bodies.h"
#include "optimizer/hooks.h"

/* ---- definer names ---- */

const char *const builtin_definer_names[BUILTIN_NUM_DEFINERS] = {
#define ZV_DEFINER_NAME(suffix, definer, rows) definer,
    ZV_BUILTIN_DEFINERS(ZV_DEFINER_NAME)
#undef ZV_DEFINER_NAME
};

const int builtin_definer_rows[BUILTIN_NUM_DEFINERS] = {
#define ZV_DEFINER_ROWS(suffix, definer, rows) rows,
    ZV_BUILTIN_DEFINERS(ZV_DEFINER_ROWS)
#undef ZV_DEFINER_ROWS
};

/* ---- shared signatures ---- */

const builtin_shared_signature builtin_shared_signatures[BUILTIN_SHARED_SIGNATURES] = {
#define ZV_SHARED_ROW(field, text, cycle) {&zv_scheme::field, text, cycle},
    ZV_SHARED_SIGNATURES(ZV_SHARED_ROW)
#undef ZV_SHARED_ROW
};

namespace {

constexpr bool same_text(const char *a, const char *b) {
  if (!a || !b) return a == b;
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

/* The shared list that equals this signature, or null. */
constexpr zv_pointer zv_scheme::*shared_signature_for(const char *text, int cycle) {
#define ZV_SHARED_MATCH(field, shared, shared_cycle) \
  if (cycle == shared_cycle && same_text(text, shared)) return &zv_scheme::field;
  ZV_SHARED_SIGNATURES(ZV_SHARED_MATCH)
#undef ZV_SHARED_MATCH
  return nullptr;
}

/* ---- signature text checks ---- */

constexpr bool is_blank(char c) { return c == ' '; }
constexpr bool is_name_char(char c) { return c > ' ' && c != '(' && c != ')' && c != '"' && c != ';'; }

/* Entries of a signature text, or -1 when it is not one: a parenthesized
 * list of blank-separated entries, each a name (#t included) or a
 * parenthesized union of at least two names; no blanks where none belong. */
constexpr int signature_entries(const char *s) {
  if (!s || *s != '(') return -1;
  s++;
  int entries = 0;
  for (;;) {
    if (*s == ')') return (s[1] == '\0' && entries > 0) ? entries : -1;
    if (entries > 0) {
      if (!is_blank(*s)) return -1;
      s++;
    }
    if (*s == '(') {
      s++;
      int names = 0;
      for (;;) {
        if (names > 0) {
          if (*s == ')') break;
          if (!is_blank(*s)) return -1;
          s++;
        }
        if (!is_name_char(*s)) return -1;
        while (is_name_char(*s)) s++;
        names++;
      }
      if (names < 2) return -1;
      s++;
    } else {
      if (!is_name_char(*s)) return -1;
      while (is_name_char(*s)) s++;
    }
    entries++;
  }
}

/* A stored signature is well formed, its cycle point names an entry, and a
 * proper (non-circular) list describes the result and every argument. */
constexpr bool signature_fits(const char *sig, int cycle, int required, int optional, bool rest) {
  if (!sig) return cycle == -1;
  int n = signature_entries(sig);
  if (n < 1) return false;
  if (cycle == -1) return !rest && n == 1 + required + optional;
  return cycle >= 0 && cycle < n;
}

/* The argument counts a definer allows: no row has both optional and rest
 * arguments, and a type predicate takes one required argument. */
constexpr bool counts_fit(int required, int optional, bool rest) {
  return required >= 0 && optional >= 0 && !(optional > 0 && rest);
}

struct signature_check {
  const char *name;
  const char *signature;
  int cycle, required, optional;
  bool rest;
};

constexpr signature_check signature_checks[] = {
#define ZV_BUILTIN(sym, name, definer, body, req, opt, rest, sig, cycle, help) {name, sig, cycle, req, opt, rest},
#define ZV_BOOL_BUILTIN(sym, name, body, opt, sig, cycle, type, marker, simple, setter, help) \
  {name, sig, cycle, 1, opt, false},
#define ZV_DILAMBDA_BUILTIN(sym, name, body, req, opt, sig, cycle, setter, sreq, sopt, help) \
  {name, sig, cycle, req, opt, false},
#define ZV_UNBOUND_BUILTIN(name, body, req, opt, rest, help, target) {name, nullptr, -1, req, opt, rest},
#include "eval/builtins.def"
};

/* Index of the first row that fails its checks, or -1. */
constexpr int first_bad_row() {
  int i = 0;
  for (const signature_check &c : signature_checks) {
    if (!c.name || !*c.name || !counts_fit(c.required, c.optional, c.rest) ||
        !signature_fits(c.signature, c.cycle, c.required, c.optional, c.rest))
      return i;
    i++;
  }
  return -1;
}

static_assert(sizeof(signature_checks) / sizeof(signature_check) == 403, "one check per row");
static_assert(first_bad_row() == -1, "a row of builtins.def has a malformed signature or argument counts");
static_assert(signature_entries("((pair? not) #t list?)") == 3 && signature_entries("(#t)") == 1 &&
                  signature_entries("((not))") == -1 && signature_entries("(a  b)") == -1 &&
                  signature_entries("()") == -1 && signature_entries("(a b") == -1,
              "the signature checker itself");

} // namespace

/* ---- the table ---- */

/* Column helpers used by the rows of builtins.def. */
#define SYM(field) &zv_scheme::field
#define NO_SYM nullptr
#define FIELD(field) BUILTIN_TARGET_FIELD, &zv_scheme::field, nullptr
#define VARIABLE_SETTER(name) BUILTIN_TARGET_VARIABLE_SETTER, nullptr, name
#define FUNCTION_SETTER(name) BUILTIN_TARGET_FUNCTION_SETTER, nullptr, name

const builtin_row builtin_table[403] = {
#define ZV_BUILTIN(sym, name, definer, body, req, opt, rest, sig, cycle, help)                                   \
  {name, BUILTIN_##definer, body, #body, req, opt, rest, sig, cycle, shared_signature_for(sig, cycle), sym, help, \
   BUILTIN_NO_TYPE, nullptr, false, nullptr, nullptr, 0, 0, BUILTIN_TARGET_BOUND, nullptr, nullptr},
#define ZV_BOOL_BUILTIN(sym, name, body, opt, sig, cycle, type, marker, simple, setter, help)                    \
  {name, BUILTIN_BOOL, body, #body, 1, opt, false, sig, cycle, shared_signature_for(sig, cycle), sym, help, type, \
   marker, simple, setter, #setter, 2, 0, BUILTIN_TARGET_BOUND, nullptr, nullptr},
#define ZV_DILAMBDA_BUILTIN(sym, name, body, req, opt, sig, cycle, setter, sreq, sopt, help)                      \
  {name, BUILTIN_DILAMBDA, body, #body, req, opt, false, sig, cycle, shared_signature_for(sig, cycle), sym, help, \
   BUILTIN_NO_TYPE, nullptr, false, setter, #setter, sreq, sopt, BUILTIN_TARGET_BOUND, nullptr, nullptr},
#define ZV_UNBOUND_BUILTIN(name, body, req, opt, rest, help, target)                                      \
  {name, BUILTIN_UNBOUND, body, #body, req, opt, rest, nullptr, -1, nullptr, nullptr, help, BUILTIN_NO_TYPE, \
   nullptr, false, nullptr, nullptr, 0, 0, target},
#include "eval/builtins.def"
};

#undef SYM
#undef NO_SYM
#undef FIELD
#undef VARIABLE_SETTER
#undef FUNCTION_SETTER
