/* The rules that give a call a more specific fx evaluator than its
 * operation's default: a built-in with inline code, a fused nested shape, a
 * `_direct` form that calls the callee's typed implementation, or the body
 * of a safe closure run without its let. Each operation is an ordered list
 * of rules; the first that applies decides. A rule names a built-in only
 * through fx_matches, the unchanged test, or the identity of the call's C
 * function, so a rebound name never gets another function's fast path.
 *
 * A rule whose evaluator is not available (its family off) is passed over
 * and the next one decides. The caches a rule writes are collected while
 * the rules run and stored only once an evaluator is known, so a
 * passed-over rule leaves the code as it found it. */
#include "optimizer/fx/fx_choose_calls.h"

#include <initializer_list>

#include "core/lets.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/equal.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/string_ops.h"
#include "data/vectors.h"
#include "eval/builtin_bodies.h"
#include "eval/c_functions.h"
#include "optimizer/typed_impls.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/values_decision.h"

namespace {

/* ---- the caches a choice writes ---- */

enum field_t : uint8_t { OPT1, OPT2, OPT3, OPT3_BYTE };

// One pending store into a code pair. The byte counts only for OPT3_BYTE and value only for the
// other fields, so the helpers below fill the unused one with null or zero.
struct cache_write {
  zv_pointer pair;
  field_t field;
  zv_pointer value;
  uint8_t byte;
};

inline cache_write w1(zv_pointer p, zv_pointer v) { return {p, OPT1, v, 0}; }
inline cache_write w2(zv_pointer p, zv_pointer v) { return {p, OPT2, v, 0}; }
inline cache_write w3(zv_pointer p, zv_pointer v) { return {p, OPT3, v, 0}; }
inline cache_write w3_byte(zv_pointer p, uint8_t b) { return {p, OPT3_BYTE, nullptr, b}; }

/* A typed implementation kept in a cell field. */
inline zv_pointer impl_cell(void *f) { return static_cast<zv_pointer>(f); }

// The longest list a rule passes is five writes (fx_cdr_s_cdr_s), and a case keeps at most a few
// more before it. A new rule has to stay within this bound, since keep ignores whatever no longer
// fits.
constexpr int MAX_WRITES = 16;

/* The choice being made: the caches the rules keep so far, and the rule taken. */
struct choice {
  zv_scheme *sc;
  zv_pointer expr;
  bool planning; /* every named evaluator counts as available */
  // Set by take alone. While it stays false, run_rules gives the call the default evaluator of its
  // operation, together with whatever caches the case kept.
  bool decided = false;
  const char *spelled = nullptr; /* the rule's evaluator as written; null for the default */
  // May still be null after a rule was taken, but only when planning, where the rule's name
  // matters and not its evaluator.
  zv_function f = nullptr;
  cache_write kept[MAX_WRITES];
  int n = 0;

  /* A cache that stays whatever the case then chooses. */
  void keep(const cache_write &w) {
    // The order of the kept writes matters: store_caches replays them from first to last, so a
    // later write to the same field of the same pair wins.
    if (n < MAX_WRITES) kept[n++] = w;
  }

  /* Takes evaluator f with the rule's caches when f is available. */
  bool take(const char *spelling, zv_function g, std::initializer_list<cache_write> writes) {
    // An unavailable evaluator returns here before its writes are kept, so the next rule starts
    // from the same state. When planning, a null evaluator passes and the rule counts as taken.
    if (!g && !planning) return false;
    for (const cache_write &w : writes) keep(w);
    decided = true;
    spelled = spelling;
    f = g;
    return true;
  }
};

/* Takes the evaluator (written FX_IF_ON(name)) with the listed caches and
 * ends the case, or goes on when it is not available. */
#define TAKE(evaluator, ...)                                                                                           \
  do {                                                                                                                 \
    if (c.take(#evaluator, evaluator, {__VA_ARGS__})) return;                                                          \
  } while (0)

/* Stores the caches in the code. A store into opt2 of a holder replaces
 * the fx function it held, so the holder's has-fx mark goes with it; a
 * store into opt3 (or its byte) ends the pair's source location. */
void store_caches(const choice &c) {
  // The writes are replayed in the order they were kept, and several rules rest on that. For
  // fx_sub_vref2, opt3 of the call is first written with the second inner call's argument pair and
  // then with its index symbol, and the symbol is what stays.
  for (int i = 0; i < c.n; i++) {
    const cache_write &w = c.kept[i];
    switch (w.field) {
    case OPT1: set_opt1(w.pair, w.value); break;
    case OPT2:
      set_opt2(w.pair, w.value);
      clear_flag(w.pair, T_HAS_FX | T_HAS_GX);
      break;
    case OPT3: set_opt3(w.pair, w.value); break;
    case OPT3_BYTE:
      // The byte is written straight into the cell, so the mark that the field holds a line number
      // has to be cleared by hand in the same step. Left set, it would have the type code read as
      // part of a source location.
      w.pair->object.cons.o3.opt_type = w.byte;
      clear_flag(w.pair, T_LINE_NUMBER);
      break;
    }
  }
}

/* ---- tests on the code ---- */

/* The typed implementation of kind K of an unchanged head; null otherwise. */
void *typed(zv_pointer head, opt_func_t kind) {
  // The unchanged test comes first because the implementation is looked up in the symbol's global
  // value, which stands for this call's function only while the head has its built-in meaning.
  // Null also means that the function has no implementation of this kind, so callers can chain
  // lookups and test only the last one.
  if (!symbol_is_unchanged(head)) return nullptr;
  return opt_func(slot_value(global_slot(head)), kind);
}

/* Argument holder p carries evaluator f (an evaluator whose family is off
 * is null and matches nothing). */
inline bool fx_is(zv_pointer p, zv_function f) { return f && is_pair(p) && fx_proc(p) == f; }

// Picks the g evaluators, which read the global slot directly while the symbol is global. Rules
// test it before the s form, since the s form also takes a global symbol and would otherwise win
// each time.
inline bool is_global_arg(zv_pointer x) { return is_symbol(x) && has_flag(x, T_GLOBAL); }
// The type is tested as well as the value, so the real 1.0 does not count as the integer 1.
inline bool is_int_value(zv_pointer x, zv_int v) { return is_t_integer(x) && integer(x) == v; }

/* The value a constant argument stands for: the datum of a quote form. */
inline zv_pointer datum(zv_pointer c) { return is_pair(c) && is_pair(cdr(c)) ? cadr(c) : c; }

/* (quote x) with one datum while quote keeps its global meaning. */
bool is_proper_quote(zv_scheme *sc, zv_pointer p) {
  // Stricter than datum, which accepts any pair with a second element: (quote) and (quote a b)
  // both fail here. The rules that cache the bare datum for a fused evaluator ask this first.
  return is_pair(p) && car(p) == sc->quote_symbol && is_pair(cdr(p)) && is_null(cddr(p)) && quote_is_the_syntax(sc);
}

/* A call (g x ...) with at least n arguments. */
bool is_call_with(zv_pointer p, int n) {
  // The rules read cadr and caddr of nested calls only after this test. With n = 2, (g x y) and (g
  // x y z) pass, while (g x) fails at the second step, where the rest of the list is no longer a
  // pair. The head g is not looked at.
  if (!is_pair(p)) return false;
  zv_pointer a = cdr(p);
  for (int i = 0; i < n; i++, a = cdr(a))
    if (!is_pair(a)) return false;
  return true;
}

/* ---- flat calls of symbols and constants ---- */

void case_nc(choice &c) {
  // The tests here compare the C entry recorded for the call and not its head symbol. An entry
  // such as g_add_i_random already stands for a whole shape, so no argument has to be examined.
  zv_function g = fx_c_entry(c.expr);
  if (g == g_add_i_random) TAKE(FX_IF_ON(fx_add_i_random));
  if (g == g_random_i) TAKE(FX_IF_ON(fx_random_i));
  if (g == g_cons) TAKE(FX_IF_ON(fx_cons_cc));
}

void case_ns(choice &c) {
  zv_function g = fx_c_entry(c.expr);
  if (g == g_list) TAKE(FX_IF_ON(fx_list_ns));
  if (g == g_vector) TAKE(FX_IF_ON(fx_vector_ns));
}

// Goes from the most specific form to the most general: inline built-ins, type predicates, the
// typed implementation, then the generic entry. A head that no longer has its built-in meaning
// skips straight to the last two rules, which go through the entry recorded for the call.
void case_s(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), s = car(args);
  if (symbol_is_unchanged(f)) {
    /* 1.1: built-ins with inline code, in this order */
    if (f == sc->cdr_symbol) TAKE(FX_IF_ON(fx_cdr_s));
    if (f == sc->car_symbol) TAKE(FX_IF_ON(fx_car_s));
    if (f == sc->cadr_symbol) TAKE(FX_IF_ON(fx_cadr_s));
    if (f == sc->cddr_symbol) TAKE(FX_IF_ON(fx_cddr_s));
    if (f == sc->is_null_symbol) TAKE(FX_IF_ON(fx_is_null_s));
    if (f == sc->is_pair_symbol) TAKE(FX_IF_ON(fx_is_pair_s));
    if (f == sc->is_symbol_symbol) TAKE(FX_IF_ON(fx_is_symbol_s));
    if (f == sc->is_eof_object_symbol) TAKE(FX_IF_ON(fx_is_eof_s));
    if (f == sc->is_integer_symbol) TAKE(FX_IF_ON(fx_is_integer_s));
    if (f == sc->is_string_symbol) TAKE(FX_IF_ON(fx_is_string_s));
    if (f == sc->not_symbol) TAKE(FX_IF_ON(fx_not_s));
    if (f == sc->is_proper_list_symbol) TAKE(FX_IF_ON(fx_is_proper_list_s));
    if (f == sc->is_vector_symbol) TAKE(FX_IF_ON(fx_is_vector_s));
    if (f == sc->is_keyword_symbol) TAKE(FX_IF_ON(fx_is_keyword_s));
    if (f == sc->is_procedure_symbol) TAKE(FX_IF_ON(fx_is_procedure_s));
    // A zero code means the symbol is not a type predicate. A predicate listed above whose own
    // evaluator is unavailable can still be taken here if it has a code.
    if (f == sc->length_symbol) TAKE(FX_IF_ON(fx_length_s));
    /* 1.2: a type predicate tests the type code recorded on its symbol */
    if (uint8_t t = symbol_type(f)) TAKE(FX_IF_ON(fx_is_type_s), w3_byte(args, t));
    /* 1.3: the typed implementation, while the C function's own name is
     * not bound locally */
    zv_pointer fn = slot_value(global_slot(f));
    if (has_c_proc(fn) && c_function_data(fn) && c_function_name(fn)) {
      // The name comes from the C function and not from f, because the two need not be the same
      // symbol. A nonzero symbol_id on it leaves pp null, and the call then falls to the generic
      // rules at the end.
      zv_pointer name = make_symbol(sc, c_function_name(fn), c_function_name_length(fn));
      void *pp = (symbol_id(name) == 0) ? opt_func(fn, o_p_p) : nullptr;
      if (pp) {
        // The implementation goes into opt2 of the argument pair, where the argument's own fx
        // function would sit. That is possible because the argument is a plain variable, which the
        // chosen evaluator looks up itself.
        cache_write w = w2(args, impl_cell(pp));
        if (pp == reinterpret_cast<void *>(real_part_p_p)) TAKE(FX_IF_ON(fx_real_part_s), w);
        if (pp == reinterpret_cast<void *>(imag_part_p_p)) TAKE(FX_IF_ON(fx_imag_part_s), w);
        if (pp == reinterpret_cast<void *>(iterate_p_p)) TAKE(FX_IF_ON(fx_iterate_s), w);
        // The rule for the car symbol was tried earlier with the same evaluator, so this one can
        // only take a call whose head is another symbol with car_p_p as its implementation.
        if (pp == reinterpret_cast<void *>(car_p_p)) TAKE(FX_IF_ON(fx_car_s), w);
        if (is_global_arg(s)) TAKE(FX_IF_ON(fx_c_g_direct), w);
        TAKE(FX_IF_ON(fx_c_s_direct), w);
      }
    }
  }
  if (is_global_arg(s)) TAKE(FX_IF_ON(fx_c_g));
  TAKE(FX_IF_ON(fx_c_s));
}

// Tests on the recorded entry come first and need no typed implementation. The typed rules at the
// end catch the other built-ins, the named ones before the general fx_c_ss_direct, which would
// match them as well.
void case_ss(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), s1 = car(args), s2 = cadr(args);
  zv_function g = fx_c_entry(c.expr);
  if (g == g_cons) TAKE(FX_IF_ON(fx_cons_ss));
  if (fx_matches(f, sc->num_eq_symbol)) TAKE(FX_IF_ON(fx_num_eq_ss));
  if (g == g_geq_2) TAKE(FX_IF_ON(fx_geq_ss));
  if (g == g_greater_2) TAKE(FX_IF_ON(fx_gt_ss));
  if (g == g_leq_2) TAKE(FX_IF_ON(fx_leq_ss));
  if (g == g_less_2) {
    if (is_global_arg(s2)) TAKE(FX_IF_ON(fx_lt_sg));
    TAKE(FX_IF_ON(fx_lt_ss));
  }
  // Compares the symbols themselves, so (* x x) becomes a square and (* x y) does not. It has to
  // stand before the fx_multiply_ss rule, which accepts the same call whenever its entry is
  // g_multiply_2.
  if (fx_matches(f, sc->multiply_symbol) && s1 == s2) TAKE(FX_IF_ON(fx_sqr_s));
  if (g == g_multiply_2) TAKE(FX_IF_ON(fx_multiply_ss));
  if (g == g_is_eq) TAKE(FX_IF_ON(fx_is_eq_ss));
  if (g == g_add_2) TAKE(FX_IF_ON(fx_add_ss));
  if (g == g_subtract_2) TAKE(FX_IF_ON(fx_subtract_ss));
  if (g == g_hash_table_ref_2) TAKE(FX_IF_ON(fx_hash_table_ref_ss));
  if (void *pp = typed(f, o_p_pp)) {
    if (f == sc->assq_symbol) TAKE(FX_IF_ON(fx_assq_ss));
    if (f == sc->memq_symbol) TAKE(FX_IF_ON(fx_memq_ss));
    if (f == sc->vector_ref_symbol) TAKE(FX_IF_ON(fx_vref_ss));
    if (f == sc->string_ref_symbol) TAKE(FX_IF_ON(fx_string_ref_ss));
    // The comparisons of this shape read their second variable from opt2 of the argument pair, so
    // the implementation is put in opt3, where it does not disturb that cache.
    TAKE(FX_IF_ON(fx_c_ss_direct), w3(args, impl_cell(pp)));
  }
}

// The kind of the constant decides. (+ x 1.5) gives fx_add_sf, (+ x 1) gives fx_add_s1 and (+ x 5)
// gives fx_add_si. (+ x 1/2) matches none of these and ends at the typed rules below, as a ratio
// is neither real nor integer by these type tests.
void case_sc(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), k = cadr(args);
  zv_function g = fx_c_entry(c.expr);
  if (!symbol_is_unchanged(f)) return;
  if (f == sc->add_symbol) {
    if (is_t_real(k)) TAKE(FX_IF_ON(fx_add_sf));
    // Has to stand before the general integer rule, which would also accept 1.
    if (is_int_value(k, 1)) TAKE(FX_IF_ON(fx_add_s1));
    if (is_t_integer(k)) TAKE(FX_IF_ON(fx_add_si));
  }
  if (f == sc->subtract_symbol) {
    if (is_t_real(k)) TAKE(FX_IF_ON(fx_subtract_sf));
    if (is_int_value(k, 1)) TAKE(FX_IF_ON(fx_subtract_s1));
    if (is_t_integer(k)) TAKE(FX_IF_ON(fx_subtract_si));
  }
  if (f == sc->multiply_symbol) {
    if (is_t_real(k)) TAKE(FX_IF_ON(fx_multiply_sf));
    if (is_t_integer(k)) TAKE(FX_IF_ON(fx_multiply_si));
  }
  // The constant is still in its quote form here, so k is the pair (quote lst). The test for three
  // elements further down reads the list itself as cadr(k) for the same reason.
  if (g == g_memq_2 && is_pair(k)) TAKE(FX_IF_ON(fx_memq_sq_2));
  if (g == g_is_eq && type(k) != T_UNSPECIFIED) TAKE(FX_IF_ON(fx_is_eq_sc));
  if (is_t_integer(k)) {
    // An o_p_pi implementation takes its second operand as a C integer, so it is looked up only
    // for an integer constant. (= x 0) gets fx_num_eq_s0, which also has a boolean twin for if
    // tests, and (= x 3) gets fx_num_eq_si.
    if (void *pi = typed(f, o_p_pi)) {
      if (f == sc->num_eq_symbol) {
        if (integer(k) == 0) TAKE(FX_IF_ON(fx_num_eq_s0));
        TAKE(FX_IF_ON(fx_num_eq_si));
      }
      if (f == sc->lt_symbol) TAKE(FX_IF_ON(fx_lt_si));
      if (f == sc->leq_symbol) TAKE(FX_IF_ON(fx_leq_si));
      if (f == sc->gt_symbol) TAKE(FX_IF_ON(fx_gt_si));
      if (f == sc->geq_symbol) TAKE(FX_IF_ON(fx_geq_si));
      TAKE(FX_IF_ON(fx_c_si_direct), w3(args, impl_cell(pi)));
    }
  }
  // This also holds for -0.0, because the two zeros compare equal. The evaluator's boolean twin
  // hands the call's own constant to the general comparison, so a method still sees the zero that
  // was written.
  if (is_t_real(k) && real(k) == 0.0 && f == sc->num_eq_symbol) TAKE(FX_IF_ON(fx_num_eq_s0f));
  // A call with the entry g_divide_by_2 is kept away from the typed rules below. Unless the
  // integer rule above has already taken it, it gets the default evaluator.
  if (g != g_divide_by_2) {
    if (void *pp = typed(f, o_p_pp)) {
      if (f == sc->memq_symbol) {
        if (is_pair(k) && is_pair(cdr(k)) && is_proper_list_3(sc, cadr(k))) TAKE(FX_IF_ON(fx_memq_sc_3));
        TAKE(FX_IF_ON(fx_memq_sc));
      }
      if (f == sc->char_eq_symbol && is_character(k)) TAKE(FX_IF_ON(fx_char_eq_sc));
      if (f == sc->lt_symbol) TAKE(FX_IF_ON(fx_lt_sc));
      if (f == sc->leq_symbol) TAKE(FX_IF_ON(fx_leq_sc));
      if (f == sc->gt_symbol) TAKE(FX_IF_ON(fx_gt_sc));
      if (f == sc->geq_symbol) TAKE(FX_IF_ON(fx_geq_sc));
      TAKE(FX_IF_ON(fx_c_sc_direct), w3(args, impl_cell(pp)));
    }
  }
}

void case_cs(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), k = cadr(c.expr);
  if (!symbol_is_unchanged(f)) return;
  if (f == sc->cons_symbol) TAKE(FX_IF_ON(fx_cons_cs));
  if (f == sc->add_symbol && is_t_real(k)) TAKE(FX_IF_ON(fx_add_fs));
  if (f == sc->subtract_symbol && is_t_real(k)) TAKE(FX_IF_ON(fx_subtract_fs));
  // Compares cells and not values: the constant has to be the shared int_zero cell itself. A zero
  // held in another cell goes to the default.
  if (f == sc->num_eq_symbol && k == int_zero) TAKE(FX_IF_ON(fx_num_eq_0s));
  if (f == sc->multiply_symbol) {
    if (is_t_real(k)) TAKE(FX_IF_ON(fx_multiply_fs));
    if (is_t_integer(k)) TAKE(FX_IF_ON(fx_multiply_is));
  }
}

void case_sss(choice &c) {
  zv_pointer args = cdr(c.expr);
  // Only the two outer variables have to be global; the middle one may be any variable. The entry
  // test limits the rule to calls that kept the general g_less.
  if (fx_c_entry(c.expr) == g_less && is_global_arg(car(args)) && is_global_arg(caddr(args)))
    TAKE(FX_IF_ON(fx_lt_gsg));
  if (void *ppp = typed(car(c.expr), o_p_ppp)) TAKE(FX_IF_ON(fx_c_sss_direct), w3(args, impl_cell(ppp)));
}

void case_scs(choice &c) {
  if (void *ppp = typed(car(c.expr), o_p_ppp)) TAKE(FX_IF_ON(fx_c_scs_direct), w3(cdr(c.expr), impl_cell(ppp)));
}

void case_ssa(choice &c) {
  // fx_c_ssa_direct reads the implementation from opt2 of the first argument pair, unlike the two
  // cases above, which write opt3. Storing there ends that holder's fx function, which costs
  // nothing because the evaluator looks the first two variables up by symbol. The third argument
  // keeps its own holder and fx function.
  if (void *ppp = typed(car(c.expr), o_p_ppp)) TAKE(FX_IF_ON(fx_c_ssa_direct), w2(cdr(c.expr), impl_cell(ppp)));
}

/* ---- calls whose arguments have their own evaluators ---- */

/* An argument whose value needs no call: an atom or a quoted datum. */
bool is_plain_arg(zv_scheme *sc, zv_pointer a) { return !is_pair(a) || car(a) == sc->quote_symbol; }

void case_aaa(choice &c) {
  zv_pointer args = cdr(c.expr);
  // The middle argument may be anything. fx_c_gac runs it first, then looks up the global and
  // reads the constant in place, so the outer two holders' evaluators are not run at all.
  if (fx_is(args, &fx_g) && fx_is(cddr(args), &fx_c)) TAKE(FX_IF_ON(fx_c_gac));
  bool plain = true;
  for (zv_pointer p = args; is_pair(p); p = cdr(p))
    if (!is_plain_arg(c.sc, car(p))) plain = false;
  // With only atoms and quoted data no argument is a call. fx_c_3g therefore goes through call3,
  // without the test for several values that fx_c_aaa makes in call3_computed.
  if (plain) TAKE(FX_IF_ON(fx_c_3g));
}

void case_4a(choice &c) {
  zv_pointer args = cdr(c.expr);
  c.keep(w3(c.expr, cddr(args))); /* the pair of the third argument, whatever is chosen */
  // One argument that is a call is enough to settle on the default. Both fx_c_4a and fx_c_4g run
  // call_four, so this choice changes the evaluator's name and not how the arguments are computed.
  for (zv_pointer p = args; is_pair(p); p = cdr(p))
    if (!is_plain_arg(c.sc, car(p))) return; /* the default, fx_c_4a */
  TAKE(FX_IF_ON(fx_c_4g));
}

/* ---- one level of nested calls (first group) ---- */

void case_opsq(choice &c) {
  // Shape (f (g s)). The fused evaluators find s in a cache of the outer call: in opt2 of the
  // argument pair as a rule, but in opt3 of the call for the negated predicates. (not (null? x))
  // becomes fx_not_is_null_s with x in opt3 of the call.
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), a1 = car(args);
  if (!is_call_with(a1, 1)) return;
  zv_pointer g = car(a1), s = cadr(a1);
  if (symbol_is_unchanged(g)) {
    if (fx_matches(f, sc->is_pair_symbol)) {
      if (g == sc->car_symbol) TAKE(FX_IF_ON(fx_is_pair_car_s), w2(args, s));
      if (g == sc->cdr_symbol) TAKE(FX_IF_ON(fx_is_pair_cdr_s), w2(args, s));
      if (g == sc->cadr_symbol) TAKE(FX_IF_ON(fx_is_pair_cadr_s), w2(args, s));
      if (g == sc->cddr_symbol) TAKE(FX_IF_ON(fx_is_pair_cddr_s), w2(args, s));
    }
    if (fx_matches(f, sc->is_null_symbol)) {
      if (g == sc->cdr_symbol) TAKE(FX_IF_ON(fx_is_null_cdr_s), w2(args, s));
      if (g == sc->cadr_symbol) TAKE(FX_IF_ON(fx_is_null_cadr_s), w2(args, s));
      if (g == sc->cddr_symbol) TAKE(FX_IF_ON(fx_is_null_cddr_s), w2(args, s));
    }
    if (fx_matches(f, sc->is_symbol_symbol) && g == sc->cadr_symbol) TAKE(FX_IF_ON(fx_is_symbol_cadr_s), w2(args, s));
    if (fx_matches(f, sc->not_symbol)) {
      if (g == sc->is_pair_symbol) TAKE(FX_IF_ON(fx_not_is_pair_s), w3(c.expr, s));
      if (g == sc->is_null_symbol) TAKE(FX_IF_ON(fx_not_is_null_s), w3(c.expr, s));
      if (g == sc->is_symbol_symbol) TAKE(FX_IF_ON(fx_not_is_symbol_s), w3(c.expr, s));
      // Any other unchanged inner head under not ends here, with no cache written. It must follow
      // the three predicates above, since it would match them too.
      TAKE(FX_IF_ON(fx_not_opsq));
    }
    if (fx_matches(f, sc->floor_symbol) && g == sc->sqrt_symbol) TAKE(FX_IF_ON(fx_floor_sqrt_s), w2(args, s));
  }
  if (symbol_is_unchanged(f)) {
    if (uint8_t t = symbol_type(f)) {
      // The symbol and the type code share the argument pair without a clash: the symbol goes into
      // opt2 and the code into the byte of opt3.
      cache_write ws = w2(args, s), wt = w3_byte(args, t);
      if (fx_c_entry(a1) == g_c_pointer_weak1) TAKE(FX_IF_ON(fx_eq_weak1_type_s), ws, wt);
      if (fx_matches(g, sc->car_symbol)) TAKE(FX_IF_ON(fx_is_type_car_s), ws, wt);
      TAKE(FX_IF_ON(fx_is_type_opsq), ws, wt);
    }
  }
  // Only the inner head has to match here. The outer function may be any built-in of this shape,
  // so these two rules come after all those that know f.
  if (fx_matches(g, sc->car_symbol)) TAKE(FX_IF_ON(fx_c_car_s), w2(args, s));
  if (fx_matches(g, sc->cdr_symbol)) TAKE(FX_IF_ON(fx_c_cdr_s), w2(args, s));
}

void case_opsq_s(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), a1 = car(args);
  if (!is_call_with(a1, 1)) return;
  zv_pointer g = car(a1);
  // The inner implementation is looked up only when the outer one exists, so p alone tells that
  // both are there. The other nested cases chain their lookups in the same way.
  void *pp = typed(f, o_p_pp), *p = pp ? typed(g, o_p_p) : nullptr;
  if (p) {
    cache_write wo = w2(args, impl_cell(pp)), wi = w3(args, impl_cell(p));
    if (f == sc->cons_symbol && g == sc->car_symbol) TAKE(FX_IF_ON(fx_cons_car_s_s), wo, wi);
    TAKE(FX_IF_ON(fx_c_opsq_s_direct), wo, wi);
  }
}

void case_s_opsq(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), a2 = cadr(args);
  if (!is_call_with(a2, 1)) return;
  zv_pointer g = car(a2), s2 = cadr(a2);
  // These rules need no typed implementation, so they come first and also serve an outer function
  // that has none. Only the inner symbol has to be cached.
  if (fx_matches(g, sc->car_symbol)) {
    cache_write ws = w2(args, s2);
    if (fx_matches(f, sc->hash_table_ref_symbol)) TAKE(FX_IF_ON(fx_hash_table_ref_car), ws);
    if (fx_matches(f, sc->add_symbol)) TAKE(FX_IF_ON(fx_add_s_car_s), ws);
    TAKE(FX_IF_ON(fx_c_s_car_s), ws);
  }
  void *pp = typed(f, o_p_pp), *p = pp ? typed(g, o_p_p) : nullptr;
  if (p) {
    if (f == sc->cons_symbol && g == sc->cdr_symbol) TAKE(FX_IF_ON(fx_cons_s_cdr_s), w2(args, s2));
    // Uses all three fields of the first argument pair: the inner symbol in opt1, the outer
    // implementation in opt2 and the inner one in opt3. The first argument itself stays readable
    // as the car of that pair.
    TAKE(FX_IF_ON(fx_c_s_opsq_direct), w1(args, s2), w2(args, impl_cell(pp)), w3(args, impl_cell(p)));
  }
}

void case_s_opssq(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), s1 = car(args), a2 = cadr(args);
  if (!is_call_with(a2, 2)) return;
  zv_pointer g = car(a2), s2 = cadr(a2), s3 = caddr(a2);
  if (fx_matches(g, sc->multiply_symbol) && s2 == s3) TAKE(FX_IF_ON(fx_c_s_sqr));
  void *pp = typed(f, o_p_pp), *gpp = pp ? typed(g, o_p_pp) : nullptr;
  if (gpp) {
    // All the rules below share these three caches. For (+ x (vector-ref v i)), opt2 of the
    // argument pair holds the implementation of +, opt3 that of vector-ref, and opt3 of the call
    // holds the pair (v i), from which both inner variables can be read.
    cache_write wo = w2(args, impl_cell(pp)), wi = w3(args, impl_cell(gpp)), wa = w3(c.expr, cdr(a2));
    if (g == sc->vector_ref_symbol) {
      if (f == sc->add_symbol) TAKE(FX_IF_ON(fx_add_s_vref), wo, wi, wa);
      if (f == sc->subtract_symbol) TAKE(FX_IF_ON(fx_subtract_s_vref), wo, wi, wa);
      if (f == sc->multiply_symbol) TAKE(FX_IF_ON(fx_multiply_s_vref), wo, wi, wa);
      if (f == sc->geq_symbol) TAKE(FX_IF_ON(fx_geq_s_vref), wo, wi, wa);
      if (f == sc->is_eq_symbol) TAKE(FX_IF_ON(fx_is_eq_s_vref), wo, wi, wa);
      if (f == sc->hash_table_ref_symbol) TAKE(FX_IF_ON(fx_href_s_vref), wo, wi, wa);
      if (f == sc->let_ref_symbol) TAKE(FX_IF_ON(fx_lref_s_vref), wo, wi, wa);
      if (f == sc->vector_ref_symbol && is_global_arg(s1) && is_global_arg(s2))
        TAKE(FX_IF_ON(fx_vref_g_vref_gs), wo, wi, wa);
    }
    if (f == sc->vector_ref_symbol && g == sc->add_symbol) TAKE(FX_IF_ON(fx_vref_s_add), wo, wi, wa);
    TAKE(FX_IF_ON(fx_c_s_opssq_direct), wo, wi, wa);
  }
}

void case_opssq_s(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), a1 = car(args);
  if (!is_call_with(a1, 2)) return;
  zv_pointer g = car(a1), s1 = cadr(a1), s2 = caddr(a1);
  void *pp = typed(f, o_p_pp), *gpp = pp ? typed(g, o_p_pp) : nullptr;
  if (!gpp) return;
  cache_write wo = w2(args, impl_cell(pp)), wi = w3(args, impl_cell(gpp)), wa = w3(c.expr, cdr(a1));
  if (g == sc->vector_ref_symbol) {
    if (f == sc->subtract_symbol) TAKE(FX_IF_ON(fx_subtract_vref_s), wo, wi, wa);
    if (f == sc->gt_symbol) TAKE(FX_IF_ON(fx_gt_vref_s), wo, wi, wa);
    if (f == g) TAKE(FX_IF_ON(fx_vref_vref_ss_s), wo, wi, wa);
    if (f == sc->add_symbol) TAKE(FX_IF_ON(fx_add_vref_s), wo, wi, wa);
  }
  // Must come before the fx_add_mul_opssq_s rule, which has the same heads without the equality.
  // (+ (* x x) y) is taken here, while (+ (* x y) z) goes on to the later rule.
  if (f == sc->add_symbol && g == sc->multiply_symbol && s1 == s2) TAKE(FX_IF_ON(fx_add_sqr_s), wo, wi, wa);
  if (f == sc->add_symbol && g == sc->subtract_symbol) TAKE(FX_IF_ON(fx_add_sub_s), wo, wi, wa);
  if (f == sc->cons_symbol && g == sc->cons_symbol) TAKE(FX_IF_ON(fx_cons_cons_s), wo, wi, wa);
  if (f == sc->gt_symbol && g == sc->add_symbol) TAKE(FX_IF_ON(fx_gt_add_s), wo, wi, wa);
  if (f == sc->add_symbol && g == sc->multiply_symbol) TAKE(FX_IF_ON(fx_add_mul_opssq_s), wo, wi, wa);
  TAKE(FX_IF_ON(fx_c_opssq_s_direct), wo, wi, wa);
}

void case_opssq_opssq(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), a1 = car(args);
  if (!is_call_with(a1, 2) || !is_pair(cdr(args)) || !is_call_with(cadr(args), 2)) return;
  zv_pointer a2 = cadr(args), g = car(a1), h = car(a2);
  zv_pointer s1 = cadr(a1), s2 = caddr(a1), s3 = cadr(a2), s4 = caddr(a2);
  c.keep(w3(c.expr, cdr(a2))); /* always, first */
  bool unchanged_f = symbol_is_unchanged(f);
  /* rules 2 and 3 keep their cache when the head sends them on, and drop
   * it when the head's evaluator is not available */
  if (fx_matches(g, sc->multiply_symbol) && h == sc->multiply_symbol) {
    // Together with the cache kept above, both inner argument lists can be reached from the outer
    // call: the first from opt1 of the argument pair, the second from opt3 of the call. Comparing
    // h by identity is enough, since the test of g already covers the same symbol.
    cache_write wl = w1(args, cdr(a1));
    if (unchanged_f && f == sc->subtract_symbol) {
      TAKE(FX_IF_ON(fx_sub_mul_mul), wl);
    } else if (unchanged_f && f == sc->add_symbol) {
      // Both products have to be squares: (+ (* a a) (* b b)) is taken here, while (+ (* a a) (* b
      // c)) goes to fx_add_mul_mul.
      if (s1 == s2 && s3 == s4) TAKE(FX_IF_ON(fx_add_sqr_sqr), wl);
      TAKE(FX_IF_ON(fx_add_mul_mul), wl);
    } else {
      c.keep(wl);
    }
  }
  if (fx_matches(g, sc->subtract_symbol) && h == sc->subtract_symbol) {
    cache_write wl = w1(args, cdr(a1));
    if (unchanged_f && f == sc->multiply_symbol)
      TAKE(FX_IF_ON(fx_mul_sub_sub), wl);
    else if (unchanged_f && f == sc->lt_symbol)
      TAKE(FX_IF_ON(fx_lt_sub2), wl);
    else
      c.keep(wl);
  }
  if (fx_matches(f, sc->subtract_symbol) && fx_matches(g, sc->vector_ref_symbol) && h == sc->vector_ref_symbol &&
      s1 == s3)
    TAKE(FX_IF_ON(fx_sub_vref2), w3(c.expr, s4));
}

/* ---- the two-test and and or ---- */

void case_or_2a(choice &c) {
  // Works from the evaluators already stored in the two clause holders, so the clauses must have
  // had theirs chosen before this form is looked at.
  zv_pointer args = cdr(c.expr);
  if (!is_pair(args) || !is_pair(cdr(args))) return;
  zv_pointer t1 = car(args), t2 = cadr(args), h2 = cdr(args);
  // For (or a (and b c)), opt3 of the call gets the pair (b c), so the fused evaluator can reach
  // the inner clauses without going through the inner form. The three-clause rule below does the
  // same.
  if (fx_is(h2, FX_IF_ON(fx_and_2a)) && is_pair(t2)) TAKE(FX_IF_ON(fx_or_and_2a), w3(c.expr, cdr(t2)));
  if (fx_is(h2, FX_IF_ON(fx_and_3a)) && is_pair(t2)) TAKE(FX_IF_ON(fx_or_and_3a), w3(c.expr, cdr(t2)));
  /* (or (not (symbol? x)) (keyword? x)) */
  if (fx_is(args, FX_IF_ON(fx_not_is_symbol_s)) && fx_is(h2, FX_IF_ON(fx_is_keyword_s)) && is_call_with(t1, 1) &&
      is_call_with(cadr(t1), 1) && is_call_with(t2, 1) && cadr(cadr(t1)) == cadr(t2))
    TAKE(FX_IF_ON(fx_not_symbol_or_keyword), w3(c.expr, cadr(t2)));
}

/* u = (> (vector-ref v i) x): its vector, index and other operand. */
bool gt_vref_parts(zv_pointer u, zv_pointer *v, zv_pointer *i, zv_pointer *x) {
  // Checks the shape only and does not look at the heads. The caller has first matched the
  // holders' evaluators, which settle that these are > and vector-ref. The three results are set
  // only when the function returns true.
  if (!is_call_with(u, 2) || !is_call_with(cadr(u), 2)) return false;
  *v = cadr(cadr(u));
  *i = caddr(cadr(u));
  *x = caddr(u);
  return true;
}

/* u = (>= x (vector-ref v i)). */
bool geq_vref_parts(zv_pointer u, zv_pointer *v, zv_pointer *i, zv_pointer *x) {
  if (!is_call_with(u, 2) || !is_call_with(caddr(u), 2)) return false;
  *x = cadr(u);
  *v = cadr(caddr(u));
  *i = caddr(caddr(u));
  return true;
}

void case_and_2a(choice &c) {
  zv_pointer args = cdr(c.expr);
  if (!is_pair(args) || !is_pair(cdr(args))) return;
  zv_pointer t1 = car(args), t2 = cadr(args);
  // Unlike the evaluator named in TAKE, these must be on even when planning, because fx_is matches
  // nothing when it is given null.
  zv_function or2 = FX_IF_ON(fx_or_2a), gt = FX_IF_ON(fx_gt_vref_s), geq = FX_IF_ON(fx_geq_s_vref);
  if (fx_is(args, or2) && fx_is(cdr(args), or2) && is_call_with(t1, 2) && is_call_with(t2, 2) &&
      fx_is(cdr(t1), gt) && fx_is(cdr(t2), gt) && fx_is(cddr(t1), geq) && fx_is(cddr(t2), geq)) {
    // The shape wanted is (and (or (> (vector-ref v i) x) (>= x (vector-ref v j))) (or (>
    // (vector-ref v j) x) (>= x (vector-ref v i)))): one vector, one x, and the two indices
    // swapped in the second or. The caches go on the first or form itself, with j in opt1 and i in
    // opt3.
    zv_pointer v1, i1, x1, v2, i2, x2, v3, i3, x3, v4, i4, x4;
    if (gt_vref_parts(cadr(t1), &v1, &i1, &x1) && geq_vref_parts(caddr(t1), &v2, &i2, &x2) &&
        gt_vref_parts(cadr(t2), &v3, &i3, &x3) && geq_vref_parts(caddr(t2), &v4, &i4, &x4) && v1 == v2 &&
        v1 == v3 && v1 == v4 && x1 == x2 && x1 == x3 && x1 == x4 && i2 == i3 && i1 == i4)
      TAKE(FX_IF_ON(fx_and_or_2a_vref), w1(t1, i2), w3(t1, i1));
  }
}

/* ---- nested calls of symbols (second group) ---- */

void case_c_opsq(choice &c) {
  zv_pointer f = car(c.expr), args = cdr(c.expr);
  if (!is_pair(cdr(args)) || !is_call_with(cadr(args), 1)) return;
  zv_pointer a2 = cadr(args), g = car(a2), s = cadr(a2);
  void *pp = typed(f, o_p_pp), *p = pp ? typed(g, o_p_p) : nullptr;
  // Here too all three fields of the first argument pair are used, with the inner symbol in opt1.
  // The constant is still read from the pair itself.
  if (p) TAKE(FX_IF_ON(fx_c_c_opsq_direct), w2(args, impl_cell(pp)), w3(args, impl_cell(p)), w1(args, s));
}

void case_opsq_c(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), a1 = car(args);
  if (!is_call_with(a1, 1) || !is_pair(cdr(args))) return;
  zv_pointer g = car(a1), s = cadr(a1), k = cadr(args);
  if (symbol_is_unchanged(f)) {
    // The datum must be a non-empty list, so (memq (car x) '()) is not taken. A list of exactly
    // two elements gets its own evaluator first, and longer or shorter ones use the general one.
    if (f == sc->memq_symbol && fx_matches(g, sc->car_symbol) && is_proper_quote(sc, k) && is_pair(datum(k))) {
      if (zv_list_length(sc, datum(k)) == 2) TAKE(FX_IF_ON(fx_memq_car_s_2)); /* the list cached in opt2 */
      TAKE(FX_IF_ON(fx_memq_car_s));
    }
    if (f == sc->is_eq_symbol && is_proper_quote(sc, k)) {
      // For (eq? (car x) 'a), x goes into opt3 and the bare symbol a, without its quote, into opt2
      // of the argument pair.
      if (fx_matches(g, sc->car_symbol)) TAKE(FX_IF_ON(fx_is_eq_car_sq), w3(args, s), w2(args, datum(k)));
      if (fx_matches(g, sc->caar_symbol)) TAKE(FX_IF_ON(fx_is_eq_caar_sq), w3(args, s), w2(args, datum(k)));
    }
    if ((f == sc->lt_symbol || f == sc->num_eq_symbol) && is_t_integer(k) && fx_matches(g, sc->length_symbol)) {
      if (f == sc->lt_symbol) TAKE(FX_IF_ON(fx_less_length_i), w3(args, s), w2(args, k));
      TAKE(FX_IF_ON(fx_num_eq_length_i), w3(args, s), w2(args, k));
    }
  }
  c.keep(w1(args, s)); /* the default, fx_c_opsq_c, reads it there */
}

void case_op_opsqq(choice &c) {
  zv_pointer a1 = cadr(c.expr);
  if (!is_call_with(a1, 1)) return;
  if (fx_matches(car(c.expr), c.sc->not_symbol)) {
    if (fx_c_entry(a1) == g_is_pair) TAKE(FX_IF_ON(fx_not_is_pair_opsq));
    TAKE(FX_IF_ON(fx_not_op_opsqq));
  }
}

void case_opscq(choice &c) {
  zv_pointer args = cdr(c.expr), a1 = car(args);
  if (!is_call_with(a1, 2)) return;
  if (fx_matches(car(c.expr), c.sc->not_symbol)) {
    // The constant is cached without its quote, so (not (eq? x 'a)) has x in opt2 and the symbol a
    // in opt3. The rule below serves any other inner function and caches nothing.
    if (fx_c_entry(a1) == g_is_eq) TAKE(FX_IF_ON(fx_not_is_eq_sq), w2(args, cadr(a1)), w3(args, datum(caddr(a1))));
    TAKE(FX_IF_ON(fx_not_opscq));
  }
}

void case_s_opscq(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr);
  if (!is_pair(cdr(args)) || !is_call_with(cadr(args), 2)) return;
  zv_pointer a2 = cadr(args), g = car(a2), s2 = cadr(a2), k = caddr(a2);
  void *pp = typed(f, o_p_pp);
  if (!pp) return;
  // An integer constant is tried first with an inner implementation that takes a C integer.
  // (vector-ref v (+ i 1)) becomes fx_vref_p1 with i in opt3 of the call and the constant 1 in
  // opt1 of the argument pair; (vector-ref v (+ i 2)) writes the same fields and becomes
  // fx_c_s_opsiq_direct.
  if (is_t_integer(k)) {
    if (void *pi = typed(g, o_p_pi)) {
      cache_write wo = w2(args, impl_cell(pp)), wi = w3(args, impl_cell(pi)), ws = w3(c.expr, s2), wc = w1(args, k);
      if (f == sc->num_eq_symbol && g == sc->add_symbol) TAKE(FX_IF_ON(fx_num_eq_add_s_si), wo, wi, ws, wc);
      if (f == sc->num_eq_symbol && g == sc->subtract_symbol) TAKE(FX_IF_ON(fx_num_eq_subtract_s_si), wo, wi, ws, wc);
      if (f == sc->vector_ref_symbol && g == sc->add_symbol && integer(k) == 1)
        TAKE(FX_IF_ON(fx_vref_p1), wo, wi, ws, wc);
      TAKE(FX_IF_ON(fx_c_s_opsiq_direct), wo, wi, ws, wc);
    }
  }
  // Reached for other constants, and for integers when the inner function has no o_p_pi
  // implementation. The constant may be quoted here, hence datum.
  if (void *gpp = typed(g, o_p_pp))
    TAKE(FX_IF_ON(fx_c_s_opscq_direct), w2(args, impl_cell(pp)), w3(args, impl_cell(gpp)), w3(c.expr, s2),
         w1(args, datum(k)));
}

void case_opssq(choice &c) {
  zv_pointer f = car(c.expr), args = cdr(c.expr), a1 = car(args);
  if (!is_call_with(a1, 2)) return;
  if (fx_matches(f, c.sc->not_symbol)) {
    if (fx_c_entry(a1) == g_is_eq) TAKE(FX_IF_ON(fx_not_is_eq_ss));
    TAKE(FX_IF_ON(fx_not_opssq));
  }
  void *p = typed(f, o_p_p), *gpp = p ? typed(car(a1), o_p_pp) : nullptr;
  // The outer implementation takes one argument and the inner one two. They must not change places
  // between opt2 and opt3, since the fields carry no sign of the kind.
  if (gpp) TAKE(FX_IF_ON(fx_c_opssq_direct), w2(args, impl_cell(p)), w3(args, impl_cell(gpp)));
}

void case_c_opssq(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), k = car(args);
  if (!is_pair(cdr(args)) || !is_call_with(cadr(args), 2)) return;
  zv_pointer a2 = cadr(args), g = car(a2), s1 = cadr(a2), s2 = caddr(a2);
  if (fx_matches(g, sc->multiply_symbol) && s1 == s2) TAKE(FX_IF_ON(fx_c_c_sqr));
  // A numeric constant is tried first with a pair of implementations of other kinds, o_p_dd
  // outside and o_d_pd inside. They use the same four fields as the rules below, so each evaluator
  // must be stored only with implementations of its own kinds.
  if (is_t_integer(k) || is_t_ratio(k) || is_t_real(k)) {
    void *dd = typed(f, o_p_dd), *dpd = dd ? typed(g, o_d_pd) : nullptr;
    if (dpd)
      TAKE(FX_IF_ON(fx_c_nc_opssq_direct), w3(args, impl_cell(dpd)), w2(args, impl_cell(dd)), w3(c.expr, s1),
           w1(args, s2));
  }
  void *pp = typed(f, o_p_pp), *gpp = pp ? typed(g, o_p_pp) : nullptr;
  if (gpp) {
    cache_write wo = w2(args, impl_cell(pp)), wi = w3(args, impl_cell(gpp)), w_1 = w3(c.expr, s1), w_2 = w1(args, s2);
    // The double rule above has already had its chance with a real constant, so this is reached
    // only when * lacks one of those implementations or that rule's evaluator is not available.
    if (is_t_real(k) && f == g && f == sc->multiply_symbol) TAKE(FX_IF_ON(fx_multiply_c_opssq), wo, wi, w_1, w_2);
    TAKE(FX_IF_ON(fx_c_c_opssq_direct), wo, wi, w_1, w_2);
  }
}

void case_opsq_opsq(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), a1 = car(args);
  if (!is_call_with(a1, 1) || !is_pair(cdr(args)) || !is_call_with(cadr(args), 1)) return;
  zv_pointer a2 = cadr(args), g = car(a1), h = car(a2);
  void *pp = typed(f, o_p_pp), *gp = pp ? typed(g, o_p_p) : nullptr, *hp = gp ? typed(h, o_p_p) : nullptr;
  if (hp) {
    cache_write wo = w3(c.expr, impl_cell(pp)), wg = w2(args, impl_cell(gp)), wh = w3(args, impl_cell(hp));
    // This list writes opt2 of the argument pair twice, first the inner implementation and then
    // the second inner symbol, and the symbol is what stays. Opt1 holds the first inner symbol
    // here, but the second one in the general rule below, so the two evaluators do not share a
    // layout.
    if (g == h && g == sc->cdr_symbol) TAKE(FX_IF_ON(fx_cdr_s_cdr_s), wo, wg, wh, w1(args, cadr(a1)), w2(args, cadr(a2)));
    TAKE(FX_IF_ON(fx_c_opsq_opsq_direct), wo, wg, wh, w1(args, cadr(a2)));
  }
}

void case_op_s_opsqq(choice &c) {
  if (fx_matches(car(c.expr), c.sc->not_symbol)) TAKE(FX_IF_ON(fx_not_op_s_opsqq));
}

void case_op_opssqq_s(choice &c) {
  zv_pointer f = car(c.expr), args = cdr(c.expr), a1 = car(args);
  if (!is_call_with(a1, 1) || !is_call_with(cadr(a1), 2)) return;
  // Three implementations are needed, for the outer, middle and innermost calls. They end up in
  // opt3 of the call, opt2 of the argument pair and opt3 of the argument pair, in that order.
  void *pp = typed(f, o_p_pp), *gp = pp ? typed(car(a1), o_p_p) : nullptr;
  void *hpp = gp ? typed(car(cadr(a1)), o_p_pp) : nullptr;
  if (hpp)
    TAKE(FX_IF_ON(fx_c_op_opssqq_s_direct), w3(c.expr, impl_cell(pp)), w2(args, impl_cell(gp)),
         w3(args, impl_cell(hpp)));
}

/* ---- calls with fx-computed arguments (second group) ---- */

void case_a(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), a1 = car(args);
  if (fx_matches(f, sc->not_symbol)) {
    /* a1 = (eq? (car s) c) */
    if (fx_is(args, FX_IF_ON(fx_is_eq_car_sq)) && is_call_with(a1, 2) && is_call_with(cadr(a1), 1))
      TAKE(FX_IF_ON(fx_not_is_eq_car_sq), w1(args, cadr(cadr(a1))), w3(args, datum(caddr(a1))));
    TAKE(FX_IF_ON(fx_not_a));
  }
  // The implementation goes into opt3 of the call because opt2 of the argument pair still holds
  // the fx function that fx_c_a_direct runs for its argument. Writing there would destroy it.
  if (void *p = typed(f, o_p_p)) TAKE(FX_IF_ON(fx_c_a_direct), w3(c.expr, impl_cell(p)));
}

void case_ac(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer f = car(c.expr), args = cdr(c.expr), k = cadr(args);
  zv_function g = fx_c_entry(c.expr);
  if (g == g_cons) TAKE(FX_IF_ON(fx_cons_ac));
  if (fx_matches(f, sc->is_eq_symbol)) TAKE(FX_IF_ON(fx_is_eq_ac));
  if (void *pp = typed(f, o_p_pp)) {
    // Swaps in a narrower implementation of the same signature for a known constant: index 0 for
    // string-ref, a list of two, three or four for memq. The evaluator stays fx_c_ac_direct, which
    // still passes the constant as the second argument.
    if (pp == reinterpret_cast<void *>(string_ref_p_pp) && is_int_value(datum(k), 0))
      pp = impl_of_kind<o_p_pp>(string_ref_p_p0);
    if (pp == reinterpret_cast<void *>(memq_p_pp)) {
      if (g == g_memq_2)
        pp = impl_of_kind<o_p_pp>(memq_2_p_pp);
      else if (is_pair(k) && is_pair(cdr(k)) && is_proper_list_3(sc, cadr(k)))
        pp = impl_of_kind<o_p_pp>(memq_3_p_pp);
      else if (g == g_memq_4)
        pp = impl_of_kind<o_p_pp>(memq_4_p_pp);
    }
    TAKE(FX_IF_ON(fx_c_ac_direct), w3(args, impl_cell(pp)));
  }
}

void case_ca(choice &c) {
  if (fx_c_entry(c.expr) == g_cons) TAKE(FX_IF_ON(fx_cons_ca));
}

void case_sa(choice &c) {
  zv_function g = fx_c_entry(c.expr);
  if (g == g_multiply_2) TAKE(FX_IF_ON(fx_multiply_sa));
  if (g == g_add_2) TAKE(FX_IF_ON(fx_add_sa));
  if (void *pp = typed(car(c.expr), o_p_pp)) {
    // The first argument pair's opt3 is where fx_c_sa_direct looks for its two-argument
    // implementation. The holder that keeps the computed argument's fx function is the next pair
    // and is not touched.
    cache_write w = w3(cdr(c.expr), impl_cell(pp));
    if (g == g_cons) TAKE(FX_IF_ON(fx_cons_sa), w);
    TAKE(FX_IF_ON(fx_c_sa_direct), w);
  }
}

void case_as(choice &c) {
  zv_function g = fx_c_entry(c.expr);
  if (g == g_add_2) TAKE(FX_IF_ON(fx_add_as));
  if (void *pp = typed(car(c.expr), o_p_pp)) {
    cache_write w = w3(cdr(c.expr), impl_cell(pp));
    if (g == g_cons) TAKE(FX_IF_ON(fx_cons_as), w);
    TAKE(FX_IF_ON(fx_c_as_direct), w);
  }
}

void case_aa(choice &c) {
  zv_function g = fx_c_entry(c.expr);
  if (g == g_add_2) TAKE(FX_IF_ON(fx_add_aa));
  if (g == g_subtract_2) TAKE(FX_IF_ON(fx_subtract_aa));
  if (g == g_multiply_2) TAKE(FX_IF_ON(fx_multiply_aa));
  if (g == g_number_to_string) TAKE(FX_IF_ON(fx_number_to_string_aa));
  if (g == g_cons) TAKE(FX_IF_ON(fx_cons_aa));
  // Reached for one of these five functions only when its inline evaluator is not available. Such
  // a call then takes the default and is not offered to the next rule.
  if (g == g_add_2 || g == g_subtract_2 || g == g_multiply_2 || g == g_number_to_string || g == g_cons) return;
  // The first argument is a variable whose holder still has the checking reader. fx_c_za does that
  // lookup itself, in argument order, and holds the value in a frame while the second argument
  // runs.
  if (fx_is(cdr(c.expr), &fx_unsafe_s)) TAKE(FX_IF_ON(fx_c_za));
}

void case_opaaq(choice &c) {
  zv_pointer a1 = cadr(c.expr);
  // Looks at the inner call's first argument holder, not at the outer call's: for (f (g s a)), s
  // must be read by the plain fx_s.
  if (is_call_with(a1, 2) && fx_is(cdr(a1), &fx_s)) TAKE(FX_IF_ON(fx_c_opsaq));
}

void case_na(choice &c) {
  if (fx_c_entry(c.expr) == g_vector) TAKE(FX_IF_ON(fx_vector_all_a));
}

void case_all_ca(choice &c) {
  if (fx_c_entry(c.expr) == g_simple_inlet) TAKE(FX_IF_ON(fx_inlet_ca));
}

/* ---- calls of safe closures whose body is one expression ---- */

/* The called closure's one body form and its holder; false when opt1 holds
 * no closure with a body. */
bool closure_body_of(zv_pointer expr, zv_pointer *cl, zv_pointer *holder) {
  // Gives back the first pair of the body, which is both the place of the form and the holder of
  // its evaluator. That there is no second form follows from the call's operation and is not
  // tested here.
  zv_pointer f = opt1(expr);
  if (!f || type(f) != T_CLOSURE || !is_pair(closure_body(f))) return false;
  *cl = f;
  *holder = closure_body(f);
  return true;
}

inline zv_pointer first_parameter(zv_pointer cl) {
  // Null when the parameter list is empty or a single rest symbol. Null equals no variable in the
  // body, so the rules that compare with it then fail.
  zv_pointer a = closure_args(cl);
  return is_pair(a) ? car(a) : nullptr;
}

/* The operation stored in a body form, optimized or marked syntactic. */
inline opcode_t body_op(zv_pointer b) { return is_pair(b) ? optimize_op(b) : OP_UNOPT; }

void case_closure_s_a(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer cl, holder;
  if (!closure_body_of(c.expr, &cl, &holder)) return;
  zv_pointer b = car(holder), x = first_parameter(cl);
  /* (and (pair? x) a): the two-clause and as the optimizer forms it, also
   * as (and (pair? x) (g x)), or as the and-checker forms it */
  opcode_t bop = body_op(b);
  // For (lambda (x) (and (pair? x) ...)) the variable tested must be the closure's own first
  // parameter. The second clause must also have an fx function, except under OP_AND_S_2. An and of
  // another kind goes on to the plain two-clause rule.
  if ((bop == OP_AND_2A || bop == OP_AND_S_2 || bop == OP_AND_PAIR_P) && is_pair(cdr(b))) {
    zv_pointer b1 = cadr(b);
    if (is_call_with(b1, 1) && fx_matches(car(b1), sc->is_pair_symbol) && cadr(b1) == x && is_pair(cddr(b)) &&
        (bop == OP_AND_S_2 || has_flag(cddr(b), T_HAS_FX)))
      TAKE(FX_IF_ON(fx_safe_closure_s_and_pair));
    if (bop == OP_AND_2A) TAKE(FX_IF_ON(fx_safe_closure_s_and_2a));
  }
  /* (let-ref (cdr x) 'name): g_lint_let_ref is the C function of no other call */
  if (body_op(b) == HOP_SAFE_C_opSq_C && fx_c_entry(b) == g_lint_let_ref && is_call_with(b, 2) &&
      is_call_with(cadr(b), 1) && cadr(cadr(b)) == x)
    TAKE(FX_IF_ON(fx_lint_let_ref_s), w2(cdr(c.expr), datum(caddr(b))));
  // The parameter is the first slot of the closure's let, so a body squaring it carries fx_sqr_t,
  // and the whole call can be done as one square.
  if (fx_is(holder, FX_IF_ON(fx_sqr_t))) TAKE(FX_IF_ON(fx_safe_closure_s_sqr));
}

void case_closure_s_to_sc(choice &c) {
  zv_scheme *sc = c.sc;
  zv_pointer cl, holder;
  if (!closure_body_of(c.expr, &cl, &holder)) return;
  zv_pointer b = car(holder);
  if (!is_call_with(b, 2)) return;
  if (fx_c_entry(b) == g_vector_ref_2) TAKE(FX_IF_ON(fx_safe_closure_s_to_vref));
  // Takes bodies such as (- x 1) and (+ x 1). The constant has to be the integer 1, so (+ x 1.0)
  // stays with the default.
  if (is_int_value(caddr(b), 1)) {
    if (fx_matches(car(b), sc->subtract_symbol)) TAKE(FX_IF_ON(fx_safe_closure_s_to_sub1));
    if (fx_matches(car(b), sc->add_symbol)) TAKE(FX_IF_ON(fx_safe_closure_s_to_add1));
  }
}

void case_closure_a_to_sc(choice &c) {
  zv_pointer cl, holder;
  if (!closure_body_of(c.expr, &cl, &holder)) return;
  if (is_pair(car(holder)) && fx_c_entry(car(holder)) == g_vector_ref_2) TAKE(FX_IF_ON(fx_safe_closure_a_to_vref));
}

void case_closure_a_a(choice &c) {
  zv_pointer cl, holder;
  if (!closure_body_of(c.expr, &cl, &holder)) return;
  // The choice rests on the evaluator already stored in the body's holder, so the body must have
  // had its own chosen before the call is looked at.
  if (fx_is(holder, FX_IF_ON(fx_and_2a))) TAKE(FX_IF_ON(fx_safe_closure_a_and_2a));
  if (fx_is(holder, FX_IF_ON(fx_sqr_t))) TAKE(FX_IF_ON(fx_safe_closure_a_sqr));
}

void case_closure_3s_a(choice &c) {
  zv_pointer cl, holder;
  if (!closure_body_of(c.expr, &cl, &holder)) return;
  if (fx_is(holder, FX_IF_ON(fx_vref_vref_tu_v))) TAKE(FX_IF_ON(fx_vref_vref_3_no_let));
}

#undef TAKE

/* ---- dispatch ---- */

typedef void (*case_fn)(choice &);

/* op's rules and the fewest arguments its shape has. */
struct rules_t {
  case_fn rules;
  int args;
};

// Calls are listed only under their HOP operations, whose heads need no check at run time. A call
// under a checked operation finds no rules, and run_rules returns false for it. The and and or
// entries are syntactic forms and not calls, hence their plain OP names.
rules_t rules_of(opcode_t op) {
  switch (op) {
  case HOP_SAFE_C_NC: return {case_nc, 0};
  case HOP_SAFE_C_NS: return {case_ns, 1};
  case HOP_SAFE_C_S: return {case_s, 1};
  case HOP_SAFE_C_SS: return {case_ss, 2};
  case HOP_SAFE_C_SC: return {case_sc, 2};
  case HOP_SAFE_C_CS: return {case_cs, 2};
  case HOP_SAFE_C_SSS: return {case_sss, 3};
  case HOP_SAFE_C_SCS: return {case_scs, 3};
  case HOP_SAFE_C_SSA: return {case_ssa, 3};
  case HOP_SAFE_C_AAA: return {case_aaa, 3};
  case HOP_SAFE_C_4A: return {case_4a, 4};
  case HOP_SAFE_C_opSq: return {case_opsq, 1};
  case HOP_SAFE_C_opSq_S: return {case_opsq_s, 2};
  case HOP_SAFE_C_S_opSq: return {case_s_opsq, 2};
  case HOP_SAFE_C_S_opSSq: return {case_s_opssq, 2};
  case HOP_SAFE_C_opSSq_S: return {case_opssq_s, 2};
  case HOP_SAFE_C_opSSq_opSSq: return {case_opssq_opssq, 2};
  case OP_AND_2A: return {case_and_2a, 2};
  case OP_OR_2A: return {case_or_2a, 2};
  case HOP_SAFE_C_C_opSq: return {case_c_opsq, 2};
  case HOP_SAFE_C_opSq_C: return {case_opsq_c, 2};
  case HOP_SAFE_C_op_opSqq: return {case_op_opsqq, 1};
  case HOP_SAFE_C_opSCq: return {case_opscq, 1};
  case HOP_SAFE_C_S_opSCq: return {case_s_opscq, 2};
  case HOP_SAFE_C_opSSq: return {case_opssq, 1};
  case HOP_SAFE_C_C_opSSq: return {case_c_opssq, 2};
  case HOP_SAFE_C_opSq_opSq: return {case_opsq_opsq, 2};
  case HOP_SAFE_C_op_S_opSqq: return {case_op_s_opsqq, 1};
  case HOP_SAFE_C_op_opSSqq_S: return {case_op_opssqq_s, 2};
  case HOP_SAFE_C_A: return {case_a, 1};
  case HOP_SAFE_C_AC: return {case_ac, 2};
  case HOP_SAFE_C_CA: return {case_ca, 2};
  case HOP_SAFE_C_SA: return {case_sa, 2};
  case HOP_SAFE_C_AS: return {case_as, 2};
  case HOP_SAFE_C_AA: return {case_aa, 2};
  case HOP_SAFE_C_opAAq: return {case_opaaq, 1};
  case HOP_SAFE_C_NA: return {case_na, 1};
  case HOP_SAFE_C_ALL_CA: return {case_all_ca, 2};
  case HOP_SAFE_CLOSURE_S_A: return {case_closure_s_a, 1};
  case HOP_SAFE_CLOSURE_S_TO_SC: return {case_closure_s_to_sc, 1};
  case HOP_SAFE_CLOSURE_A_TO_SC: return {case_closure_a_to_sc, 1};
  case HOP_SAFE_CLOSURE_A_A: return {case_closure_a_a, 1};
  case HOP_SAFE_CLOSURE_3S_A: return {case_closure_3s_a, 3};
  default: return {nullptr, 0};
  }
}

/* Runs op's rules on the call; the default decides when no rule does. The
 * caches are stored only when an evaluator results (or when planning). */
bool run_rules(zv_scheme *sc, zv_pointer holder, bool planning, choice *out) {
  zv_pointer expr = car(holder);
  opcode_t op = optimize_op(expr);
  rules_t r = rules_of(op);
  // False means that the operation has no rules here, which differs from returning true with a
  // null evaluator, where the decision was made and no evaluator fits.
  if (!r.rules) return false;
  /* a form shorter than its operation's shape (only ever planted by hand)
   * takes the default */
  zv_pointer p = cdr(expr);
  // Lets the rules read car and cadr of the argument list without testing it. They still check
  // nested calls themselves, as this counts only the outer arguments.
  for (int i = 0; i < r.args; i++, p = cdr(p))
    if (!is_pair(p)) {
      out->f = fx_function(op);
      return true;
    }
  choice &c = *out;
  c.sc = sc;
  c.expr = expr;
  c.planning = planning;
  r.rules(c);
  if (!c.decided) c.f = fx_function(op);
  /* an evaluator that takes an operand in place as one value, where it
   * may give several (the one decision): the operation's default, which
   * delivers them as the general path does, without the rule's caches */
  if (!planning && c.f && fx_refused(sc, c.f, expr)) {
    zv_function d = fx_function(op);
    // The default can be refused as well, and then the call gets no evaluator. The result is still
    // true, because the decision is final.
    out->f = (d && !fx_refused(sc, d, expr)) ? d : nullptr;
    return true;
  }
  // With no evaluator the kept caches are dropped too, including those a case keeps for its
  // default. When planning they are stored even though the evaluator may be null.
  if (c.f || planning) store_caches(c);
  return true;
}

} // namespace

bool fx_choose_call_rules(zv_scheme *sc, zv_pointer holder, zv_function *f) {
  choice c;
  // On false *f is left as the caller set it. On true it may have become null, so the caller has
  // to look at both.
  if (!run_rules(sc, holder, false, &c)) return false;
  *f = c.f;
  return true;
}

// Returns the rule's evaluator as spelled in TAKE, with the FX_IF_ON wrapper, as the macro turns
// its argument into a string before expansion. The text is a literal and need not be freed. Asking
// for the plan still writes the planned rule's caches into the code, so it is not a pure query.
const char *fx_choose_call_plan(zv_scheme *sc, zv_pointer holder) {
  choice c;
  if (!run_rules(sc, holder, true, &c)) return nullptr;
  return c.decided ? c.spelled : "default";
}

