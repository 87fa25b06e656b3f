/* Compiled special forms: quote, begin, when, unless, if, and, or, cond,
 * case and let-temporarily, each one object cell over the chains of its
 * parts. A cell stops at the first bail among its parts (the entry then
 * runs the whole form on the general path), and it runs its last part only
 * after every other one, so a last part may change state where the form
 * itself may (cell_effect_allowed): the forms hand their leave to it. */
#include "core/lets.h"
#include "core/protect.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "eval/setters.h"
#include "optimizer/cells/cells.h"
#include "optimizer/forms/cond.h"

#define BAILED(o) cell_bailed((o)->sc)

/* A root record's child: its record in v[rec] and its evaluator in v[fn]. */
#define RUN_P(o, rec, fn) (o)->v[fn].fp((o)->v[rec].o1)
#define RUN_B(o, rec, fn) (o)->v[fn].fb((o)->v[rec].o1)

/* A child held by its record only, run through its own evaluator. */
static inline zv_pointer run_root(opt_info *child) { return child->v[CELL_EVALUATOR].fp(child); }

/* ---- compiling the parts ---- */

/* The syntax the head of form names where it is compiled, or 0. */
static opcode_t form_op(zv_scheme *sc, zv_pointer form) {
  zv_pointer slot = lookup_slot_from(car(form), sc->curlet);
  if (!is_slot(slot) || type(slot_value(slot)) != T_SYNTAX) return opcode_t(0);
  return syntax_opcode(slot_value(slot));
}

/* Compiles the expression in holder into the next record; when last, it is
 * what its form runs last, and may change state if the form may. */
static bool compile_part(zv_scheme *sc, zv_pointer holder, bool last, bool leave) {
  bool lend = last && leave;
  if (lend) cell_allow_child_effect(sc, sc->opts[sc->pc]);
  bool ok = cell_optimize_1(sc, holder) && sc->pc < CELL_POOL_SIZE;
  if (lend) cell_allow_child_effect(sc, nullptr);
  return ok;
}

void oo_idp_nr_fixup(opt_info *root) {
  cell_fp_t f = root->v[CELL_EVALUATOR].fp;
  if (f == i_to_p)
    root->v[CELL_EVALUATOR].fp = i_to_p_nr;
  else if (f == d_to_p) {
    /* a one-index float-vector store runs as the root itself */
    cell_fd_t w = root->v[CELL_WRAPPED].fd;
    zv_d_dd_t op = root->v[6].d_dd_f;
    root->v[CELL_EVALUATOR].fp = (w == opt_d_7pid_ssf) ? opt_d_7pid_ssf_nr
                                 : (w != opt_d_7pid_ssfo_fv) ? d_to_p_nr
                                 : (op == add_d_dd)      ? opt_d_7pid_ssfo_fv_add_nr
                                 : (op == subtract_d_dd) ? opt_d_7pid_ssfo_fv_sub_nr
                                                         : opt_d_7pid_ssfo_fv_nr;
  }
}

/* Compiles the body expressions of holder's list into roots stored from
 * v[first] of o, each but the last through oo_idp_nr_fixup when discard;
 * at most max of them. The count, or -1 when one does not compile or the
 * list is longer or improper. */
static zv_int compile_body(zv_scheme *sc, opt_info *o, int first, int max, zv_pointer body, bool leave, bool discard) {
  zv_int n = 0;
  zv_pointer p = body;
  for (; is_pair(p); p = cdr(p), n++) {
    if (n >= max) return -1;
    opt_info *child = sc->opts[sc->pc];
    o->v[first + n].o1 = child;
    if (!compile_part(sc, p, is_null(cdr(p)), leave)) return -1;
    if (discard && !is_null(cdr(p))) oo_idp_nr_fixup(child);
  }
  return is_null(p) ? n : -1;
}

/* ---- quote ---- */

bool opt_cell_quote(zv_scheme *sc, zv_pointer form) {
  if (!is_pair(cdr(form)) || !is_null(cdr(cdr(form)))) return false;
  opt_info *o = alloc_opo(sc);
  o->v[CELL_EVALUATOR].fp = opt_p_c;
  o->v[LEAF_VALUE].p = car(cdr(form));
  return true;
}

/* ---- begin ---- */

zv_pointer opt_begin_p(opt_info *o) {
  zv_int n = o->v[1].i;
  for (zv_int k = 0; k < n; k++) {
    run_root(o->v[2 + k].o1);
    if (BAILED(o)) return o->sc->F;
  }
  return run_root(o->v[2 + n].o1);
}

zv_pointer opt_begin_p_1(opt_info *o) {
  RUN_P(o, 2, 3);
  return BAILED(o) ? o->sc->F : RUN_P(o, 4, 5);
}

bool opt_cell_begin(zv_scheme *sc, zv_pointer form, zv_int len) {
  if (len > 12) return false;
  opt_info *o = alloc_opo(sc);
  bool leave = cell_effect_allowed(sc, o);
  if (compile_body(sc, o, 2, 11, cdr(form), leave, true) != len - 1) return false;
  o->v[1].i = len - 2;
  if (len == 3) {
    o->v[4].o1 = o->v[3].o1;
    o->v[5].fp = o->v[4].o1->v[CELL_EVALUATOR].fp;
    o->v[3].fp = o->v[2].o1->v[CELL_EVALUATOR].fp;
    o->v[CELL_EVALUATOR].fp = opt_begin_p_1;
  } else
    o->v[CELL_EVALUATOR].fp = opt_begin_p;
  return true;
}

/* ---- when and unless ---- */

/* The body of a when or unless whose test chose it: n expressions from v[5]. */
static inline zv_pointer when_body(opt_info *o) {
  zv_int n = o->v[1].i;
  for (zv_int k = 0; k < n - 1; k++) {
    run_root(o->v[5 + k].o1);
    if (BAILED(o)) return o->sc->F;
  }
  return run_root(o->v[4 + n].o1);
}

zv_pointer opt_when_p(opt_info *o) {
  bool t = RUN_B(o, 3, 4);
  if (BAILED(o)) return o->sc->F;
  return t ? when_body(o) : o->sc->unspecified;
}

zv_pointer opt_when_p_1(opt_info *o) {
  bool t = RUN_B(o, 3, 4);
  if (BAILED(o)) return o->sc->F;
  return t ? run_root(o->v[5].o1) : o->sc->unspecified;
}

zv_pointer opt_when_p_2(opt_info *o) {
  bool t = RUN_B(o, 3, 4);
  if (BAILED(o) || !t) return BAILED(o) ? o->sc->F : o->sc->unspecified;
  RUN_P(o, 5, 6);
  return BAILED(o) ? o->sc->F : RUN_P(o, 7, 8);
}

zv_pointer opt_unless_p(opt_info *o) {
  bool t = RUN_B(o, 3, 4);
  if (BAILED(o)) return o->sc->F;
  return t ? o->sc->unspecified : when_body(o);
}

zv_pointer opt_unless_p_1(opt_info *o) {
  bool t = RUN_B(o, 3, 4);
  if (BAILED(o)) return o->sc->F;
  return t ? o->sc->unspecified : run_root(o->v[5].o1);
}

bool opt_cell_when(zv_scheme *sc, zv_pointer form, zv_int len) {
  if (len > 9) return false;
  bool is_when = form_op(sc, form) == OP_WHEN;
  opt_info *o = alloc_opo(sc);
  bool leave = cell_effect_allowed(sc, o);
  opt_info *test = sc->opts[sc->pc];
  o->v[3].o1 = test;
  if (!bool_optimize(sc, cdr(form))) return false;
  zv_int n = compile_body(sc, o, 5, 7, cdr(cdr(form)), leave, true);
  if (n != len - 2) return false;
  o->v[4].fb = test->v[CELL_EVALUATOR].fb;
  o->v[1].i = n;
  if (is_when) {
    if (n == 2) {
      o->v[7].o1 = o->v[6].o1;
      o->v[8].fp = o->v[7].o1->v[CELL_EVALUATOR].fp;
      o->v[6].fp = o->v[5].o1->v[CELL_EVALUATOR].fp;
      o->v[CELL_EVALUATOR].fp = opt_when_p_2;
    } else
      o->v[CELL_EVALUATOR].fp = (n == 1) ? opt_when_p_1 : opt_when_p;
  } else
    o->v[CELL_EVALUATOR].fp = (n == 1) ? opt_unless_p_1 : opt_unless_p;
  return true;
}

/* ---- and, or ---- */

zv_pointer opt_and_pp(opt_info *o) {
  zv_pointer x = RUN_P(o, 10, 11);
  if (BAILED(o) || x == o->sc->F) return o->sc->F;
  return RUN_P(o, 8, 9);
}

zv_pointer opt_or_pp(opt_info *o) {
  zv_pointer x = RUN_P(o, 10, 11);
  if (BAILED(o)) return o->sc->F;
  return (x != o->sc->F) ? x : RUN_P(o, 8, 9);
}

zv_pointer opt_and_any_p(opt_info *o) {
  zv_int n = o->v[1].i;
  zv_pointer x = o->sc->T;
  for (zv_int k = 0; k < n; k++) {
    x = run_root(o->v[3 + k].o1);
    if (BAILED(o) || x == o->sc->F) return o->sc->F;
  }
  return x;
}

zv_pointer opt_or_any_p(opt_info *o) {
  zv_int n = o->v[1].i;
  for (zv_int k = 0; k < n; k++) {
    zv_pointer x = run_root(o->v[3 + k].o1);
    if (BAILED(o)) return o->sc->F;
    if (x != o->sc->F) return x;
  }
  return o->sc->F;
}

bool opt_cell_and(zv_scheme *sc, zv_pointer form, zv_int len) {
  if (len < 2 || len > 10) return false;
  bool is_or = form_op(sc, form) == OP_OR;
  opt_info *o = alloc_opo(sc);
  bool leave = cell_effect_allowed(sc, o);
  if (len == 3) {
    o->v[10].o1 = sc->opts[sc->pc];
    if (!compile_part(sc, cdr(form), false, leave)) return false;
    o->v[11].fp = o->v[10].o1->v[CELL_EVALUATOR].fp;
    o->v[8].o1 = sc->opts[sc->pc];
    if (!compile_part(sc, cdr(cdr(form)), true, leave)) return false;
    o->v[9].fp = o->v[8].o1->v[CELL_EVALUATOR].fp;
    o->v[CELL_EVALUATOR].fp = is_or ? opt_or_pp : opt_and_pp;
    return true;
  }
  zv_int n = compile_body(sc, o, 3, 9, cdr(form), leave, false);
  if (n != len - 1) return false;
  o->v[1].i = n;
  o->v[CELL_EVALUATOR].fp = is_or ? opt_or_any_p : opt_and_any_p;
  return true;
}

/* ---- if ---- */

zv_pointer opt_if_bp(opt_info *o) {
  bool t = RUN_B(o, 2, 3);
  if (BAILED(o)) return o->sc->F;
  return t ? RUN_P(o, 4, 5) : o->sc->unspecified;
}

/* The test is an object chain: its own evaluator is called, not p_to_b. */
zv_pointer opt_if_bp_pb(opt_info *o) {
  zv_pointer x = RUN_P(o, 2, 3);
  if (BAILED(o)) return o->sc->F;
  return (x != o->sc->F) ? RUN_P(o, 4, 5) : o->sc->unspecified;
}

zv_pointer opt_if_bpp(opt_info *o) {
  bool t = RUN_B(o, 4, 5);
  if (BAILED(o)) return o->sc->F;
  return t ? RUN_P(o, 8, 9) : RUN_P(o, 10, 11);
}

/* (if (not x) then) */
zv_pointer opt_if_nbp(opt_info *o) {
  bool t = RUN_B(o, 4, 5);
  if (BAILED(o)) return o->sc->F;
  return t ? o->sc->unspecified : RUN_P(o, 10, 11);
}

/* The root of (if (not x) then), its then-branch already in place, over
 * x's boolean chain test: a common boolean cell's operands are copied into
 * the root, which then tests them itself (test and its children stay in
 * the pool, the children run through the copied pointers); any other test
 * is run as it is. */
static void fuse_not_test(opt_info *o, opt_info *test) {
  cell_fb_t t = test->v[CELL_EVALUATOR].fb;
  if (t == opt_b_p_s) {
    o->v[IFN_P_FUNC] = test->v[B1_FUNC];
    o->v[IFN_P_SLOT] = test->v[B1_SLOT];
    o->v[CELL_EVALUATOR].fp = opt_if_nbp_s;
  } else if (t == opt_b_pi_fs || t == opt_b_pi_fs_num_eq) {
    o->v[IFN_P_FUNC] = test->v[BPI_FUNC];
    o->v[IFN_P_SLOT] = test->v[BPI_INT];
    o->v[IFN_CHILD] = test->v[BB_CHILD];
    o->v[IFN_CHILD_F] = test->v[BB_CHILD_F];
    o->v[CELL_EVALUATOR].fp = opt_if_nbp_fs;
  } else if (t == opt_b_pp_sf || t == opt_b_7pp_sf) {
    o->v[IFN_SLOT] = test->v[BB_ARG1];
    o->v[IFN_FUNC] = test->v[BB_FUNC];
    o->v[IFN_CHILD] = test->v[BB_CHILD];
    o->v[IFN_CHILD_F] = test->v[BB_CHILD_F];
    o->v[CELL_EVALUATOR].fp = (t == opt_b_pp_sf) ? opt_if_nbp_sf : opt_if_nbp_7sf;
  } else if (t == opt_b_pp_sc || t == opt_b_7pp_sc) {
    o->v[IFN_SLOT] = test->v[BB_ARG1];
    o->v[IFN_FUNC] = test->v[BB_FUNC];
    o->v[IFN_ARG] = test->v[BB_ARG2];
    o->v[CELL_EVALUATOR].fp = (t == opt_b_pp_sc) ? opt_if_nbp_sc : opt_if_nbp_7sc;
  } else if (t == opt_b_ii_ss || t == opt_b_ii_ss_lt || t == opt_b_ii_ss_leq || t == opt_b_ii_ss_gt ||
             t == opt_b_ii_ss_geq || t == opt_b_ii_ss_eq) {
    o->v[IFN_SLOT] = test->v[BB_ARG1];
    o->v[IFN_FUNC] = test->v[BB_FUNC];
    o->v[IFN_ARG] = test->v[BB_ARG2];
    o->v[CELL_EVALUATOR].fp = (test->v[BB_FUNC].obj == (void *)num_eq_b_ii) ? opt_if_num_eq_ii_ss : opt_if_nbp_ss;
  } else {
    o->v[4].o1 = test;
    o->v[5].fb = t;
    o->v[CELL_EVALUATOR].fp = opt_if_nbp;
  }
}

/* test is (not x) with not meaning the built-in where it is compiled. */
static bool is_not_call(zv_scheme *sc, zv_pointer test) {
  if (!is_pair(test) || car(test) != sc->not_symbol || !is_pair(cdr(test)) || !is_null(cdr(cdr(test)))) return false;
  zv_pointer slot = lookup_slot_from(sc->not_symbol, sc->curlet);
  return is_slot(slot) && slot_value(slot) == builtin_value(sc->not_symbol);
}

bool opt_cell_if(zv_scheme *sc, zv_pointer form, zv_int len) {
  if (len != 3 && len != 4) return false;
  opt_info *o = alloc_opo(sc);
  bool leave = cell_effect_allowed(sc, o);
  opt_info *test = sc->opts[sc->pc];
  zv_pointer branches = cdr(cdr(form));
  if (len == 4) {
    if (!bool_optimize(sc, cdr(form))) return false;
    o->v[8].o1 = sc->opts[sc->pc];
    if (!compile_part(sc, branches, true, leave)) return false;
    o->v[10].o1 = sc->opts[sc->pc];
    if (!compile_part(sc, cdr(branches), true, leave)) return false;
    o->v[4].o1 = test;
    o->v[5].fb = test->v[CELL_EVALUATOR].fb;
    o->v[9].fp = o->v[8].o1->v[CELL_EVALUATOR].fp;
    o->v[11].fp = o->v[10].o1->v[CELL_EVALUATOR].fp;
    o->v[CELL_EVALUATOR].fp = opt_if_bpp;
    return true;
  }
  if (is_not_call(sc, car(cdr(form)))) {
    if (!bool_optimize(sc, cdr(car(cdr(form))))) return false;
    o->v[10].o1 = sc->opts[sc->pc];
    if (!compile_part(sc, branches, true, leave)) return false;
    o->v[11].fp = o->v[10].o1->v[CELL_EVALUATOR].fp;
    fuse_not_test(o, test);
    return true;
  }
  if (!bool_optimize(sc, cdr(form))) return false;
  o->v[4].o1 = sc->opts[sc->pc];
  if (!compile_part(sc, branches, true, leave)) return false;
  o->v[5].fp = o->v[4].o1->v[CELL_EVALUATOR].fp;
  o->v[2].o1 = test;
  if (test->v[CELL_EVALUATOR].fb == p_to_b) {
    o->v[3].fp = test->v[CELL_WRAPPED].fp;
    o->v[CELL_EVALUATOR].fp = opt_if_bp_pb;
  } else if (test->v[CELL_EVALUATOR].fb == opt_b_ii_fc) {
    /* the comparison's operands where it keeps them, the branch moved aside */
    o->v[IF_FC_THEN] = o->v[4];
    o->v[IF_FC_THEN_F] = o->v[5];
    o->v[BB_ARG2] = test->v[BB_ARG2];
    o->v[BB_FUNC] = test->v[BB_FUNC];
    o->v[BB_CHILD] = test->v[BB_CHILD];
    o->v[BB_CHILD_F] = test->v[BB_CHILD_F];
    o->v[CELL_EVALUATOR].fp = opt_if_bp_ii_fc;
  } else {
    o->v[3].fb = test->v[CELL_EVALUATOR].fb;
    o->v[CELL_EVALUATOR].fp = opt_if_bp;
  }
  return true;
}

/* ---- cond ----
 * A clause record: v[1] its body count, v[4] its test root, v[5] on its
 * body roots. */

static zv_pointer cond_value(opt_info *clause) {
  zv_int n = clause->v[1].i;
  for (zv_int k = 0; k < n - 1; k++) {
    run_root(clause->v[5 + k].o1);
    if (BAILED(clause)) return clause->sc->F;
  }
  return run_root(clause->v[4 + n].o1);
}

zv_pointer opt_cond(opt_info *o) {
  zv_int n = o->v[2].i;
  for (zv_int k = 0; k < n; k++) {
    opt_info *clause = o->v[3 + k].o1;
    opt_info *test = clause->v[4].o1;
    bool t = test->v[CELL_EVALUATOR].fb(test);
    if (BAILED(o)) return o->sc->F;
    if (t) return cond_value(clause);
  }
  return o->sc->unspecified;
}

zv_pointer opt_cond_1(opt_info *o) {
  bool t = RUN_B(o, 4, 5);
  if (BAILED(o)) return o->sc->F;
  return t ? cond_value(o->v[6].o1) : o->sc->unspecified;
}

zv_pointer opt_cond_1b(opt_info *o) {
  opt_info *test = o->v[4].o1;
  zv_pointer x = test->v[CELL_WRAPPED].fp(test);
  if (BAILED(o)) return o->sc->F;
  return (x != o->sc->F) ? cond_value(o->v[6].o1) : o->sc->unspecified;
}

zv_pointer opt_cond_2(opt_info *o) {
  bool t = RUN_B(o, 4, 5);
  if (BAILED(o)) return o->sc->F;
  return run_root(t ? o->v[6].o1 : o->v[7].o1);
}

/* A clause with a body that does not start with =>. */
static inline bool plain_clause(zv_scheme *sc, zv_pointer clause) {
  return is_pair(clause) && is_pair(cdr(clause)) && car(cdr(clause)) != sc->feed_to_symbol;
}

bool opt_cell_cond(zv_scheme *sc, zv_pointer form) {
  opt_info *o = alloc_opo(sc);
  bool leave = cell_effect_allowed(sc, o);
  zv_int count = 0;
  bool single_bodies = true;
  zv_pointer p = cdr(form);
  for (; is_pair(p); p = cdr(p), count++) {
    zv_pointer clause = car(p);
    if (count == 12 || !plain_clause(sc, clause)) return false;
    opt_info *c = alloc_opo(sc);
    o->v[3 + count].o1 = c;
    c->v[4].o1 = sc->opts[sc->pc];
    if (!bool_optimize(sc, clause)) return false;
    zv_int n = compile_body(sc, c, 5, 10, cdr(clause), leave, false);
    if (n < 0) return false;
    c->v[1].i = n;
    if (n != 1) single_bodies = false;
  }
  if (!is_null(p) || count == 0) return false;
  opt_info *first = o->v[3].o1;
  opt_info *test = first->v[4].o1;
  if (count == 1) {
    o->v[CELL_EVALUATOR].fp = (test->v[CELL_EVALUATOR].fb == p_to_b) ? opt_cond_1b : opt_cond_1;
    o->v[4].o1 = test;
    o->v[5].fb = test->v[CELL_EVALUATOR].fb;
    o->v[6].o1 = first;
    return true;
  }
  if (count == 2 && single_bodies && is_default_test(sc, car(car(cdr(cdr(form)))))) {
    opt_info *second = o->v[4].o1;
    o->v[6].o1 = first->v[5].o1;
    o->v[7].o1 = second->v[5].o1;
    o->v[4].o1 = test;
    o->v[5].fb = test->v[CELL_EVALUATOR].fb;
    o->v[CELL_EVALUATOR].fp = opt_cond_2;
    return true;
  }
  o->v[2].i = count;
  o->v[CELL_EVALUATOR].fp = opt_cond;
  return true;
}

/* ---- case ----
 * A clause record: v[1] its body count, v[2] its key list or else, v[4] on
 * its body roots. */

zv_pointer opt_case(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer s = run_root(o->v[2].o1);
  if (BAILED(o)) return sc->F;
  zv_int end = o->v[1].i;
  for (zv_int k = 3; k < end; k++) {
    opt_info *clause = o->v[k].o1;
    zv_pointer keys = clause->v[2].p;
    bool chosen = keys == sc->else_symbol;
    for (zv_pointer p = keys; !chosen && is_pair(p); p = cdr(p)) chosen = zv_is_eqv(sc, car(p), s);
    if (!chosen) continue;
    zv_int n = clause->v[1].i;
    for (zv_int j = 0; j < n - 1; j++) {
      run_root(clause->v[4 + j].o1);
      if (BAILED(o)) return sc->F;
    }
    return run_root(clause->v[3 + n].o1);
  }
  return sc->unspecified;
}

bool opt_cell_case(zv_scheme *sc, zv_pointer form) {
  opt_info *o = alloc_opo(sc);
  bool leave = cell_effect_allowed(sc, o);
  o->v[2].o1 = sc->opts[sc->pc];
  if (!cell_optimize(sc, cdr(form))) return false;
  zv_int count = 0;
  zv_pointer p = cdr(cdr(form));
  for (; is_pair(p); p = cdr(p), count++) {
    zv_pointer clause = car(p);
    if (count == 12 || !plain_clause(sc, clause)) return false;
    zv_pointer keys = car(clause);
    bool is_else = keys == sc->else_symbol;
    if (is_else ? !is_null(cdr(p)) : (!is_pair(keys) || !zv_is_proper_list(sc, keys))) return false;
    opt_info *c = alloc_opo(sc);
    o->v[3 + count].o1 = c;
    c->v[2].p = keys;
    zv_int n = compile_body(sc, c, 4, 11, cdr(clause), leave, false);
    if (n < 0) return false;
    c->v[1].i = n;
  }
  if (!is_null(p)) return false;
  o->v[1].i = 3 + count;
  o->v[CELL_EVALUATOR].fp = opt_case;
  return true;
}

/* ---- let-temporarily ----
 * The root: v[1] the variable's slot, v[2] the body count, v[3] and v[4]
 * the value's evaluator and root, v[5] on the body roots. The old value waits in an OP_LET_TEMP_UNWIND frame while the body runs:
 * the collector keeps it, and an error or a jump that leaves the body puts
 * it back as it leaves, as it does for the general path's frame. */

zv_pointer opt_let_temporarily(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer slot = o->v[1].p;
  /* immutable, or a setter gained since the compile: the general path's error or setter call */
  if (is_immutable(slot) || slot_has_setter(slot)) [[unlikely]] {
    cell_bail(sc);
    return sc->F;
  }
  check_stack_size(sc);
  push_stack(sc, OP_LET_TEMP_UNWIND, slot_value(slot), slot);
  zv_pointer x = RUN_P(o, 4, 3);
  zv_pointer r = sc->F;
  if (!BAILED(o)) {
    slot_set_value_noted(sc, slot, x);
    zv_int n = o->v[2].i;
    for (zv_int k = 0; k < n; k++) {
      r = run_root(o->v[5 + k].o1);
      if (BAILED(o)) break;
    }
  }
  zv_pointer old = sc->stack_end[2 - FRAME_WORDS];
  if (slot_has_setter(slot)) {
    sc->stack_end[0 - FRAME_WORDS] = r; /* r waits in the frame's code word */
    sc->stack_end[3 - FRAME_WORDS] = op_to_word(OP_GC_PROTECT);
    let_temp_unwind(sc, slot, old);
    r = sc->stack_end[0 - FRAME_WORDS];
  } else {
    slot_set_value_noted(sc, slot, old);
  }
  sc->stack_end -= FRAME_WORDS;
  return r;
}

bool opt_cell_let_temporarily(zv_scheme *sc, zv_pointer form, zv_int len) {
  if (len < 3 || len > 9) return false;
  zv_pointer bindings = car(cdr(form));
  if (!is_pair(bindings) || !is_null(cdr(bindings))) return false;
  zv_pointer binding = car(bindings);
  if (!is_pair(binding) || !is_pair(cdr(binding)) || !is_null(cdr(cdr(binding)))) return false;
  zv_pointer var = car(binding);
  if (!is_symbol(var) || has_flag(var, T_SYNTACTIC) || is_immutable(var)) return false;
  zv_pointer slot = lookup_slot_from(var, sc->curlet);
  if (!is_slot(slot) || is_immutable(slot) || slot_has_setter(slot)) return false;
  opt_info *o = alloc_opo(sc);
  bool leave = cell_effect_allowed(sc, o);
  o->v[1].p = slot;
  o->v[4].o1 = sc->opts[sc->pc];
  if (!cell_optimize(sc, cdr(binding))) return false;
  o->v[3].fp = o->v[4].o1->v[CELL_EVALUATOR].fp;
  if (compile_body(sc, o, 5, 7, cdr(cdr(form)), leave, false) != len - 2) return false;
  o->v[2].i = len - 2;
  o->v[CELL_EVALUATOR].fp = opt_let_temporarily;
  return true;
}
