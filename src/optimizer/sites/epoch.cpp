/* The strip at a new code epoch (core's advance_code_epoch): the code that
 * the evaluation stack holds, and the step under way, lose their
 * annotations and are classified afresh as they run; and the holders of
 * forms that a rebound special form's name leaves to be classified afresh. */
#include <stdlib.h>

#include "core/cell.h"
#include "core/code_walks.h"
#include "core/opcodes.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "optimizer/annotation.h"
#include "optimizer/do_loops/dox.h"
#include "optimizer/families.h"
#include "optimizer/hooks.h"
#include "optimizer/tail_calls/tail_calls.h"

/* Code that a frame or the step under way holds: a pair that carries
 * annotations or whose car does (data in a frame's words carries none). */
static inline bool holds_code(zv_pointer p, int depth = 3) {
  /* A frame may hold the rest of a form from a holder that carries no
   * annotation of its own, or a list around it: (if (f) 0 (* n 2)) waiting
   * on (f) keeps (0 (* n 2)); a let computing its first value keeps
   * ((bindings body ...)). A few elements of a few levels are looked at. */
  for (int i = 0; i < 8 && is_pair(p); i++, p = cdr(p)) {
    if (has_flag(p, ANNOTATION_FLAGS)) return true;
    if (is_pair(car(p)) && (has_flag(car(p), ANNOTATION_FLAGS) || (depth > 1 && holds_code(car(p), depth - 1))))
      return true;
  }
  return false;
}

/* The fx function of a stripped holder: its expression evaluated afresh.
 * Several values come back as a marked list, counted as waiting among the
 * operands of the step under way that called it, which has no frame to
 * splice them into (see splice_operand_values). */
static zv_pointer eval_afresh(zv_scheme *sc, zv_pointer expr) { return as_operand_value(sc, eval_form_nested(sc, expr)); }

/* A stripped holder keeps has-fx, its fx function evaluating its
 * expression afresh: a step under way that was chosen for an fx argument
 * there (or for a call usable as one, has-gx) calls it, whatever the
 * holder's flags say now. */
static inline bool strip_for_rebinding(zv_pointer x) {
  bool fx = has_flag(x, T_HAS_FX) || has_gx(x);
  clear_annotations_of(x);
  if (fx) set_fx_proc(x, &eval_afresh);
  return false;
}

/* holder's expression is a do step's value (holder its step holder, or a
 * tail holder within it): each stripped holder on the way to its tails
 * evaluates afresh as a step (eval_step_afresh: the value is the step's,
 * and several values raise the general loop's error there). A form with a tail whose evaluator is under
 * way when its tail was stripped hands on what the tail gives. */
static void tails_as_step(zv_scheme *sc, zv_pointer holder, int depth) {
  if (fx_proc(holder) == &eval_afresh) set_fx_proc(holder, &eval_step_afresh);
  zv_pointer x = car(holder);
  if (!is_pair(x) || !is_symbol(car(x)) || !has_flag(car(x), T_SYNTACTIC) || ++depth > 32) return;
  zv_pointer h = car(x);
  auto last_pair = [](zv_pointer p) -> zv_pointer {
    if (!is_pair(p)) return nullptr;
    for (int n = 0; is_pair(cdr(p)) && n < 100000; n++) p = cdr(p);
    return is_pair(cdr(p)) ? nullptr : p;
  };
  if (h == sc->if_symbol) {
    if (is_pair(cdr(x)) && is_pair(cddr(x))) {
      tails_as_step(sc, cddr(x), depth);
      if (is_pair(cdddr(x))) tails_as_step(sc, cdddr(x), depth);
    }
  } else if (h == sc->and_symbol || h == sc->or_symbol || h == sc->begin_symbol || h == sc->when_symbol ||
             h == sc->unless_symbol) {
    if (zv_pointer p = last_pair(cdr(x))) tails_as_step(sc, p, depth);
  } else if (h == sc->cond_symbol || h == sc->case_symbol) {
    zv_pointer clauses = (h == sc->case_symbol && is_pair(cdr(x))) ? cddr(x) : cdr(x);
    for (zv_pointer c = clauses; is_pair(c); c = cdr(c))
      if (is_pair(car(c))) {
        zv_pointer p = last_pair(car(c)); /* a clause without a body: its test holder */
        if (p) tails_as_step(sc, p, depth);
      }
  } else if (h == sc->let_symbol || h == sc->let_star_symbol || h == sc->letrec_symbol ||
             h == sc->letrec_star_symbol) {
    zv_pointer p = cdr(x);
    if (is_pair(p) && is_symbol(car(p))) p = cdr(p);
    if (is_pair(p))
      if (zv_pointer q = last_pair(cdr(p))) tails_as_step(sc, q, depth);
  }
}

void evaluate_holder_afresh(zv_pointer holder) {
  clear_flag(holder, T_HAS_GX);
  set_fx_proc(holder, &eval_form_nested);
}

void strip_code_at_new_epoch(zv_scheme *sc) {
  /* without the walk's classification no code relies on a binding; the
   * optimizer-off build strips nothing */
  if (!family_on(FAMILY_CALL_SITE_OPTIMIZER)) return;
  /* Every code tree that the stack holds is stripped, and so is the form of
   * the step under way: what a begin frame or an eval frame has still to
   * run and the body and later values of a let-temporarily assigning its
   * places have not started, and the parts of a form in progress that have
   * not run yet are reached by its frame through its own pairs. Those own
   * pairs (the form a frame resumes, the step's form) keep the type word
   * their frames read; the fx functions of their holders and of every
   * stripped holder evaluate afresh (eval_afresh), as a step under way
   * may call them without looking at flags. Each shared tree is walked
   * once. */
  cell_stack todo, kept;
  bool failed = false;
  auto keep = [&](zv_pointer p) {
    if (!failed && holds_code(p)) failed = !cell_stack_push(&todo, p) || !cell_stack_push(&kept, p);
  };
  for (zv_pointer *e = sc->stack_start; !failed && e < sc->stack_end; e += FRAME_WORDS) {
    opcode_t op = word_to_op(e[3]);
    if (op == OP_BEGIN_NO_HOOK || op == OP_BEGIN_HOOK || op == OP_EVAL || op == OP_LET_TEMP_INIT2) {
      if (is_pair(e[0])) failed = !cell_stack_push(&todo, e[0]);
      /* a let-temporarily: the value expressions after the one being
       * assigned (the save list's second entry, see eval/let_temporarily.cpp) */
      if (op == OP_LET_TEMP_INIT2 && !failed && is_pair(e[2]) && is_pair(cdr(e[2])) && is_pair(cadr(e[2])) &&
          is_pair(cdr(cadr(e[2]))))
        failed = !cell_stack_push(&todo, cdr(cadr(e[2])));
    } else {
      keep(e[0]);
      keep(e[2]);
    }
  }
  keep(sc->code);
  /* a let computing its values in place keeps its form in args, after the
   * values so far */
  keep(sc->args);
  uint64_t *words = failed ? nullptr : (uint64_t *)malloc((kept.top + 1) * sizeof(uint64_t));
  if (!words) failed = true;
  for (size_t i = 0; !failed && i < kept.top; i++) words[i] = full_type(kept.items[i]);
  if (failed) cell_stack_free(&kept); /* nothing was stripped, nothing to restore */
  /* a loop's form, with its code beside it: a loop may be running it */
  cell_stack loops;
  walk_pairs_from(
      sc, todo, failed,
      [&](zv_pointer x) {
        if (has_flag(x, T_OPTIMIZED) && is_tc_op(optimize_op(x)) && !failed)
          failed = !cell_stack_push(&loops, x) ||
                   !cell_stack_push(&loops, reinterpret_cast<zv_pointer>(uintptr_t(optimize_op(x))));
        return strip_for_rebinding(x);
      },
      &failed);
  for (size_t i = 0; i < kept.top; i++) {
    zv_pointer p = kept.items[i];
    set_full_type(p, words[i]);
    /* An unchecked call code relied on a binding that may be the one just
     * changed: a new evaluation of the form (a recursive call reaching it
     * while its frame waits) checks the callee again. */
    if (has_flag(p, T_OPTIMIZED) && is_hop_twin(optimize_op(p))) set_optimize_op(p, opcode_t(optimize_op(p) - 1));
  }
  free(words);
  cell_stack_free(&kept);
  for (size_t i = 0; !failed && i + 1 < loops.top; i += 2)
    tc_holders_after_strip(sc, loops.items[i], opcode_t(reinterpret_cast<uintptr_t>(loops.items[i + 1])));
  cell_stack_free(&loops);
  if (failed) out_of_memory_error(sc, "a code walk");
  /* A do loop that runs its steps without frames keeps its form in a
   * protection frame: the steps' tails now refuse several values as the
   * general loop does, the step whose form made this rebinding included. */
  for (zv_pointer *e = sc->stack_start; e < sc->stack_end; e += FRAME_WORDS) {
    zv_pointer form = e[2];
    if (word_to_op(e[3]) != OP_GC_PROTECT || !is_pair(form) || car(form) != sc->do_symbol || !is_pair(cdr(form)))
      continue;
    for (zv_pointer v = cadr(form); is_pair(v); v = cdr(v))
      if (is_pair(car(v)) && is_pair(cdr(car(v))) && is_pair(cddr(car(v)))) tails_as_step(sc, cddr(car(v)), 0);
  }
}

