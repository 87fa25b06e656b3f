/* The one predicate of several values (may_give_values): the tails of forms,
 * the callees of calls, the bodies of closures. */
#include "optimizer/values_decision.h"

#include <mutex>

#include "core/c_function_record.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/vectors.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/sites/optimize.h"

namespace {

/* ---- where names are bound ---- */

/* The names a closure body binds on the way to a tail (its parameters, the
 * variables of the lets it passes, the names its internal definitions
 * make): a chain on the C stack, innermost first. */
struct scope {
  const scope *outer;
  zv_pointer names; /* a parameter list (proper, dotted or a symbol) or a let's bindings */
  bool bindings;    /* names is a let's binding list */
  zv_pointer body;  /* forms whose definitions bind names too, or null */
};

bool binds(const scope *s, zv_pointer sym) {
  for (; s; s = s->outer) {
    zv_pointer p = s->names;
    for (int n = 0; is_pair(p) && n < 10000; p = cdr(p), n++) {
      zv_pointer x = car(p);
      if (s->bindings ? (is_pair(x) && car(x) == sym) : (x == sym || (is_pair(x) && car(x) == sym))) return true;
    }
    if (p == sym) return true;
    zv_pointer b = s->body;
    for (int n = 0; b && is_pair(b) && n < 10000; b = cdr(b), n++) {
      zv_pointer f = car(b);
      if (!is_pair(f) || !is_symbol(car(f)) || !has_flag(car(f), T_DEFINER) || !is_pair(cdr(f))) continue;
      zv_pointer name = cadr(f);
      if (name == sym || (is_pair(name) && car(name) == sym)) return true;
    }
  }
  return false;
}

/* ---- forms with a tail ---- */

/* The last element of the proper list p, or null when p is empty or not proper. */
zv_pointer last_of(zv_pointer p) {
  if (!is_pair(p)) return nullptr;
  for (int n = 0; is_pair(cdr(p)); p = cdr(p))
    if (++n > 100000) return nullptr;
  return is_null(cdr(p)) ? car(p) : nullptr;
}

constexpr int MAX_TAIL_DEPTH = 32;
/* Closures whose bodies are looked into, one within another's tail. */
constexpr int MAX_CLOSURE_DEPTH = 8;

/* The walk over tails: call_may(x, s) answers for a call x reached in a
 * tail, within the names of scope s. */
template <typename CallMay>
bool tails_may(zv_scheme *sc, zv_pointer x, const scope *s, int depth, CallMay &call_may);

/* Some clause of cond or case (clauses from p on) ends in such a tail; a
 * clause without a body (its test's value) or with => counts. */
template <typename CallMay>
bool clause_tails_may(zv_scheme *sc, zv_pointer p, const scope *s, int depth, bool keys, CallMay &call_may) {
  for (; is_pair(p); p = cdr(p)) {
    zv_pointer clause = car(p);
    if (!is_pair(clause) || !is_pair(cdr(clause))) {
      if (!keys) {
        if (!is_pair(clause) || tails_may(sc, car(clause), s, depth, call_may)) return true;
      }
      continue;
    }
    if (cadr(clause) == sc->feed_to_symbol) return true;
    zv_pointer last = last_of(cdr(clause));
    if (!last || tails_may(sc, last, s, depth, call_may)) return true;
  }
  return !is_null(p);
}

template <typename CallMay>
bool tails_may(zv_scheme *sc, zv_pointer x, const scope *s, int depth, CallMay &call_may) {
  if (!is_pair(x)) return false;
  zv_pointer h = car(x);
  if (!is_symbol(h) || !has_flag(h, T_SYNTACTIC) || binds(s, h)) return call_may(x, s);
  if (h == sc->quote_symbol || h == sc->lambda_symbol || h == sc->lambda_star_symbol) return false;
  if (++depth > MAX_TAIL_DEPTH) return true;
  if (h == sc->if_symbol) {
    if (!is_pair(cdr(x)) || !is_pair(cddr(x))) return true;
    zv_pointer rest = cdddr(x);
    return tails_may(sc, caddr(x), s, depth, call_may) ||
           (is_pair(rest) && tails_may(sc, car(rest), s, depth, call_may)) || (!is_pair(rest) && !is_null(rest));
  }
  if (h == sc->and_symbol || h == sc->or_symbol || h == sc->begin_symbol || h == sc->when_symbol ||
      h == sc->unless_symbol) {
    if (is_null(cdr(x))) return false;
    zv_pointer last = last_of(cdr(x));
    return !last || tails_may(sc, last, s, depth, call_may);
  }
  if (h == sc->let_symbol || h == sc->let_star_symbol || h == sc->letrec_symbol || h == sc->letrec_star_symbol) {
    zv_pointer p = cdr(x);
    zv_pointer name = nullptr;
    if (is_pair(p) && is_symbol(car(p))) {
      name = car(p); /* a named let */
      p = cdr(p);
    }
    if (!is_pair(p)) return true;
    zv_pointer last = last_of(cdr(p));
    if (!last) return true;
    scope named = {s, name ? name : sc->nil, false, nullptr};
    scope inner = {name ? &named : s, car(p), true, cdr(p)};
    return tails_may(sc, last, &inner, depth, call_may);
  }
  if (h == sc->let_temporarily_symbol) {
    zv_pointer last = is_pair(cdr(x)) ? last_of(cddr(x)) : nullptr;
    return is_pair(cdr(x)) && is_pair(cddr(x)) && (!last || tails_may(sc, last, s, depth, call_may));
  }
  if (h == sc->do_symbol) {
    /* (do vars (test result ...) body ...): the last result, if any; the
     * loop's variables are names of its own */
    if (!is_pair(cdr(x)) || !is_pair(cddr(x)) || !is_pair(caddr(x))) return true;
    zv_pointer results = cdr(caddr(x));
    if (is_null(results)) return false;
    zv_pointer last = last_of(results);
    scope vars = {s, cadr(x), true, nullptr};
    return !last || tails_may(sc, last, &vars, depth, call_may);
  }
  if (h == sc->cond_symbol) return clause_tails_may(sc, cdr(x), s, depth, false, call_may);
  if (h == sc->case_symbol) return !is_pair(cdr(x)) || clause_tails_may(sc, cddr(x), s, depth, true, call_may);
  return true;
}

/* ---- calls ---- */

/* The exact answer for a call, from what its head names: in a closure's
 * body (env, the closure's let, with the names the body binds on the way)
 * or, with env null, where the walk under way sees it. */
struct exact_calls {
  zv_scheme *sc;
  zv_pointer env;
  zv_pointer open[MAX_CLOSURE_DEPTH]; /* the closures whose bodies are being looked into */
  int n;

  bool operator()(zv_pointer call, const scope *s) {
    zv_pointer h = car(call), f;
    if (is_symbol(h)) {
      if (is_keyword(h) || binds(s, h)) return true;
      zv_pointer slot = env ? lookup_slot_from(h, env) : find_uncomplicated_symbol(sc, h, sc->nil);
      if (!is_slot(slot)) return true;
      f = slot_value(slot);
    } else if (is_pair(h))
      return true;
    else
      f = h;
    return callee_may(f, call);
  }

  /* f applied to the operands of call. */
  bool callee_may(zv_pointer f, zv_pointer call) {
    bool one_operand = is_pair(cdr(call)) && is_null(cddr(call));
    zv_int operands = 0;
    for (zv_pointer p = cdr(call); is_pair(p) && operands < 8; p = cdr(p)) operands++;
    switch (type(f)) {
    case T_C_FUNCTION:
    case T_C_RST_NO_REQ_FUNCTION:
    case T_C_FUNCTION_STAR:
      if (c_function_call(f) == zv_values) return !one_operand;
      return c_function_may_give_values(sc, f);
    case T_CLOSURE:
    case T_CLOSURE_STAR: return closure_may(f);
    /* data applied to one index (or a vector to one per dimension) reads
     * an element; further indices apply what it found */
    case T_VECTOR:
    case T_INT_VECTOR:
    case T_FLOAT_VECTOR:
    case T_BYTE_VECTOR: return operands > vector_ndims(f);
    case T_STRING:
    case T_PAIR:
    case T_HASH_TABLE: return !one_operand;
    case T_LET: return !one_operand || sc->objects_opened;
    default: return true;
    }
  }

  /* Some tail of f's body may give several values. */
  bool closure_may(zv_pointer f) {
    for (int i = 0; i < n; i++)
      if (open[i] == f) return false; /* a call of itself gives what its other tails give */
    if (n >= MAX_CLOSURE_DEPTH) return true;
    zv_pointer body = closure_body(f);
    zv_pointer last = last_of(body);
    if (!last) return true;
    zv_pointer outer_env = env;
    open[n++] = f;
    env = closure_let(f);
    scope params = {nullptr, closure_args(f), false, body};
    bool r = tails_may(sc, last, &params, 0, *this);
    env = outer_env;
    n--;
    return r;
  }
};

} // namespace

bool may_give_values(zv_scheme *sc, zv_pointer x, bool stripped_tails) {
  if (!is_pair(x)) return false;
  exact_calls calls = {sc, nullptr, {}, 0};
  if (is_symbol(car(x)) && has_flag(car(x), T_SYNTACTIC)) {
    if (!stripped_tails) return tails_may(sc, x, nullptr, 0, calls);
    auto any_call = [](zv_pointer, const scope *) { return true; };
    return tails_may(sc, x, nullptr, 0, any_call);
  }
  return calls(x, nullptr);
}

/* ---- the one decision ---- */

/* The rows that compute operands in place, by address, in an open-addressed
 * table: the selection asks for every evaluator it installs. Filled once,
 * read only after. */
namespace {
constexpr int IN_PLACE_BITS = 9;
constexpr int IN_PLACE_SIZE = 1 << IN_PLACE_BITS;
constexpr int IN_PLACE_ROWS = 0
#define ZV_FX(name, family, ...) +(operand_bits(__VA_ARGS__) != 0)
#include "optimizer/fx/fx_names.def"
    ;
static_assert(IN_PLACE_SIZE >= 2 * IN_PLACE_ROWS, "the table stays at most half full");
struct in_place_row {
  zv_function f;
  uint8_t operands;
};
in_place_row in_place_rows[IN_PLACE_SIZE];
std::once_flag in_place_once;

inline uint32_t in_place_hash(zv_function f) {
  return uint32_t((reinterpret_cast<uintptr_t>(f) * 0x9E3779B97F4A7C15ull) >> (64 - IN_PLACE_BITS));
}

void add_in_place_row(zv_function f, uint8_t operands) {
  if (!operands) return;
  uint32_t i = in_place_hash(f);
  while (in_place_rows[i].f) i = (i + 1) & (IN_PLACE_SIZE - 1);
  in_place_rows[i] = {f, operands};
}

/* straight from the list, not through fx_evaluators: a build that names no
 * evaluator by its name need not link that table */
void fill_in_place_rows() {
#define ZV_FX(name, family, ...) add_in_place_row(name, operand_bits(__VA_ARGS__));
#include "optimizer/fx/fx_names.def"
}
} // namespace

uint8_t fx_in_place_operands(zv_function f) {
  std::call_once(in_place_once, fill_in_place_rows);
  for (uint32_t i = in_place_hash(f); in_place_rows[i].f; i = (i + 1) & (IN_PLACE_SIZE - 1))
    if (in_place_rows[i].f == f) return in_place_rows[i].operands;
  return 0;
}

namespace {

/* x, an operand computed in place, may give several values, or a call
 * nested in it may (a folded row takes each nested call's value as one
 * value too). */
bool operand_may_give_values(zv_scheme *sc, zv_pointer x, int depth) {
  if (!is_pair(x)) return false;
  if (may_give_values(sc, x)) return true;
  if (is_symbol(car(x)) && has_flag(car(x), T_SYNTACTIC)) return false;
  if (++depth > MAX_TAIL_DEPTH) return true;
  zv_pointer p = cdr(x);
  for (int n = 0; is_pair(p); p = cdr(p))
    if (++n > 64 || operand_may_give_values(sc, car(p), depth)) return true;
  return false;
}

} // namespace

bool row_refused(zv_scheme *sc, uint8_t operands, zv_pointer form) {
  if (!is_pair(form)) return false;
  if ((operands & 1) && may_give_values(sc, form)) return true;
  /* a let-temporarily's bindings are one part, whose values it computes */
  bool bindings = car(form) == sc->let_temporarily_symbol;
  zv_pointer p = cdr(form);
  for (int i = 1; i < 8 && is_pair(p); i++, p = cdr(p)) {
    if (!(operands & (1u << i))) continue;
    if (bindings && i == 1) {
      for (zv_pointer b = car(p); is_pair(b); b = cdr(b))
        if (is_pair(car(b)) && is_pair(cdar(b)) && operand_may_give_values(sc, car(cdar(b)), 0)) return true;
    } else if (operand_may_give_values(sc, car(p), 0))
      return true;
  }
  return false;
}

bool fx_refused(zv_scheme *sc, zv_function f, zv_pointer expr) {
  if (!f) return false;
  uint8_t operands = fx_in_place_operands(f);
  return operands && row_refused(sc, operands, expr);
}
