/* Let*, letrec, letrec*, cond and case: the helpers their checkers and steps
 * share, and the first-run steps the loop reaches through its checker table. */
#include "eval/forms_more.h"

#include <string.h>

#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/strings.h"
#include "eval/error.h"
#include "eval/forms.h"

/* ---- raising errors ---- */


void more_syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a) {
  raise_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, ctrl), a));
}
void more_syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a, zv_pointer b) {
  raise_error(sc, sc->syntax_error_symbol, set_elist_3(sc, text(sc, ctrl), a, b));
}
void more_syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a, zv_pointer b, zv_pointer c) {
  raise_error(sc, sc->syntax_error_symbol, set_elist_4(sc, text(sc, ctrl), a, b, c));
}

void more_cant_bind_immutable(zv_scheme *sc, zv_pointer caller, zv_pointer x) {
  raise_error(sc, sc->wrong_type_arg_symbol, set_elist_3(sc, cant_bind_immutable_string, caller, x));
}

zv_pointer more_short_form(zv_scheme *sc, zv_pointer form) { return object_to_truncated_string(sc, form, 80); }

/* ---- small shared tests ---- */

bool curlet_has_slots(zv_scheme *sc) { return is_let(sc->curlet) && let_slots(sc->curlet); }

bool is_all_fxable(zv_scheme *sc, zv_pointer forms) {
  if (!is_pair(forms)) return false;
  for (zv_pointer p = forms; is_pair(p); p = cdr(p))
    if (!is_fxable(sc, car(p))) return false;
  return true;
}

bool is_undefined_feed_to(zv_scheme *sc, zv_pointer sym) {
  return sym == sc->feed_to_symbol && (symbol_ctr(sym) == 0 || zv_symbol_value(sc, sym) == sc->undefined);
}

zv_pointer more_head_value(zv_scheme *sc, zv_pointer sym) {
  if (has_flag(sym, T_GLOBAL)) {
    zv_pointer slot = global_slot(sym);
    if (is_slot(slot)) return slot_value(slot);
  }
  zv_pointer v = lookup(sc, sym);
  return v ? v : unbound_variable(sc, sym);
}

/* ---- first-run steps ---- */

/* A step's goto_feed_to is carried out here, where DISPATCH cannot. */
static inline goto_t after_feed(zv_scheme *sc, goto_t g) { return (g == goto_feed_to) ? feed_to(sc) : g; }

static goto_t run_let_star(zv_scheme *sc) { return check_let_star(sc) ? goto_eval : goto_begin; }

static goto_t run_letrec(zv_scheme *sc) {
  check_letrec(sc, true);
  return op_letrec_unchecked(sc) ? goto_eval : goto_begin;
}

static goto_t run_letrec_star(zv_scheme *sc) {
  check_letrec(sc, false);
  return op_letrec_star_unchecked(sc) ? goto_eval : goto_begin;
}

/* The first run always takes the general clause loop. */
static goto_t run_cond(zv_scheme *sc) {
  check_cond(sc);
  return after_feed(sc, op_cond_unchecked(sc));
}

/* The first run always takes the general clause search. */
static goto_t run_case(zv_scheme *sc) {
  if (check_case(sc)) return goto_eval;
  return after_feed(sc, op_case_g_g(sc));
}

void init_more_form_checkers(void) {
  set_syntax_checker(OP_LET_STAR, run_let_star);
  set_syntax_checker(OP_LETREC, run_letrec);
  set_syntax_checker(OP_LETREC_STAR, run_letrec_star);
  set_syntax_checker(OP_COND, run_cond);
  set_syntax_checker(OP_CASE, run_case);
}
