/* The specialised steps of let, named let and let*: forms whose values (and
 * perhaps whose body) have fx functions, one-binding forms, and the reused
 * let of a permanent form (the _OLD codes) beside a new let per run (the
 * _NEW twins). let.cpp chooses among them.
 *
 * A reused let is refilled only when nothing can still reach its last
 * filling: no closure, curlet or continuation has been made since then
 * (capture_let_counter unchanged), and no activation of the form is still
 * running (the let is neither in the current chain nor under a frame pushed
 * since). Otherwise that run makes a new let, and after a possible capture
 * the form makes a new let on every run. The let that the fx-bodied forms
 * hand back at once is handed back only when nothing captured it. */
#include "core/cell.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/forms_more.h"
#include "eval/values.h"
#include "optimizer/forms/let_steps.h"

/* ---- the reused let of a permanent form ---- */

/* Bookkeeping kept in the reused let's spare words: the capture counter and
 * the stack depth at its last filling. */
static inline uint64_t reuse_counter(zv_pointer e) { return e->object.envr.edat.ctall.op_stack_loc; }
static inline uint64_t reuse_depth(zv_pointer e) { return e->object.envr.edat.ctall.goto_loc; }
static inline void note_filling(zv_scheme *sc, zv_pointer e) {
  e->object.envr.edat.ctall.op_stack_loc = sc->capture_let_counter;
  e->object.envr.edat.ctall.goto_loc = uint64_t(stack_depth(sc));
}

void init_reused_let(zv_scheme *sc, zv_pointer e) {
  e->object.envr.edat.ctall.op_stack_loc = sc->capture_let_counter;
  e->object.envr.edat.ctall.goto_loc = UINT64_MAX; /* never filled: no activation */
}

/* True when e is l or a let inside it. Lets inside l are newer than l's
 * filling, so the walk stops at the first older let. */
static inline bool chain_reaches(zv_pointer e, zv_pointer l) {
  int64_t id = let_id(l);
  for (; is_let(e) && let_id(e) >= id; e = let_outlet(e))
    if (e == l) return true;
  return false;
}

/* Frames pushed since a filling that are searched for the let; beyond this
 * the let counts as in use, and the run makes a new one. */
constexpr int64_t MAX_FRAMES_SEARCHED = 64;

static bool reused_let_in_use(zv_scheme *sc, zv_pointer l) {
  if (chain_reaches(sc->curlet, l)) return true;
  uint64_t from = reuse_depth(l);
  int64_t depth = stack_depth(sc);
  if (from >= uint64_t(depth)) return false;
  if ((depth - int64_t(from)) / FRAME_WORDS > MAX_FRAMES_SEARCHED) return true;
  for (zv_pointer *f = sc->stack_start + from; f < sc->stack_end; f += FRAME_WORDS)
    if (chain_reaches(f[1], l)) return true;
  return false;
}

/* The form's reused let when it may be refilled now, else null (the run
 * makes a new let). After a possible capture the form becomes its _NEW twin
 * for good. */
static zv_pointer reusable_let(zv_scheme *sc, zv_pointer form) {
  zv_pointer e = opt3(cdr(form));
  if (!e || !is_let(e)) return nullptr;
  if (reuse_counter(e) != sc->capture_let_counter) {
    opcode_t op = optimize_op(form);
    if (op >= OP_LET_FX_OLD && op <= OP_LET_A_NEW_2 && ((op - OP_LET_FX_OLD) & 1) == 0 && may_store_op(op + 1))
      set_syntactic_pair(form, op + 1);
    return nullptr;
  }
  return reused_let_in_use(sc, e) ? nullptr : e;
}

/* Refills the reused let with one value (in value): a new id, its outlet the
 * running let, made current. */
static void enter_reused_let_1(zv_scheme *sc, zv_pointer e) {
  update_let_with_slot(sc, e, sc->value);
  let_set_outlet(e, sc->curlet);
  sc->curlet = e;
  note_filling(sc, e);
}

/* curlet becomes a let binding sym to the value register: the form's reused
 * let when it may be refilled, else a new one. */
static void bind_one(zv_scheme *sc, zv_pointer form, zv_pointer sym, bool reused) {
  zv_pointer e = reused ? reusable_let(sc, form) : nullptr;
  if (e)
    enter_reused_let_1(sc, e);
  else
    sc->curlet = make_let_with_slot(sc, sc->curlet, sym, sc->value);
}

/* curlet becomes a let binding sym1 to args and sym2 to value. */
static void bind_two(zv_scheme *sc, zv_pointer form, zv_pointer sym1, zv_pointer sym2, bool reused) {
  zv_pointer e = reused ? reusable_let(sc, form) : nullptr;
  if (e) {
    update_let_with_two_slots(sc, e, sc->args, sc->value);
    let_set_outlet(e, sc->curlet);
    sc->curlet = e;
    note_filling(sc, e);
  } else
    sc->curlet = make_let_with_two_slots(sc, sc->curlet, sym1, sc->args, sym2, sc->value);
}

/* ---- several bindings, every value fx ---- */

/* Several values v for the binding that leads bindings: refused as the
 * general let refuses them (out of line, so the loop below keeps only the
 * test). */
[[noreturn, gnu::cold, gnu::noinline]] static void refuse_let_values(zv_scheme *sc, zv_pointer bindings, zv_pointer v) {
  cant_bind_operand_values(sc, sc->let_symbol, caar(bindings), v);
}

/* (let ((v a) ...) body ...): the values are computed in the running let and
 * kept in one protecting frame each, then bound in order. code becomes the body. */

void op_let_fx(zv_scheme *sc, bool reused) {
  zv_pointer form = sc->code, tail = cdr(form);
  int64_t n = 0;
  for (zv_pointer p = car(tail); is_pair(p); p = cdr(p), n++) {
    zv_pointer v = fx_call(sc, cdar(p));
    if (is_waiting_values(sc, v)) [[unlikely]]
      refuse_let_values(sc, p, v);
    check_stack_size(sc);
    push_stack(sc, OP_GC_PROTECT, v, sc->nil);
  }
  /* (the stack may have moved while it grew) */
  zv_pointer *first = sc->stack_end - n * FRAME_WORDS;
  zv_pointer e = reused ? reusable_let(sc, form) : nullptr;
  if (e) {
    int64_t id = next_let_id(sc);
    let_set_id(e, id);
    zv_pointer *f = first;
    for (zv_pointer slot = let_slots(e); slot; slot = next_slot(slot), f += FRAME_WORDS) {
      slot_set_value(slot, f[2]);
      cache_local_binding_uncounted(slot_symbol(slot), id, slot);
    }
    let_set_outlet(e, sc->curlet);
  } else {
    e = make_simple_let(sc);
    sc->args = e; /* reachable while its slots are taken */
    zv_pointer last = nullptr, *f = first;
    uint64_t id = uint64_t(let_id(e));
    for (zv_pointer p = car(tail); is_pair(p); p = cdr(p), f += FRAME_WORDS) {
      if (sc->free_heap_top <= sc->free_heap_trigger) try_to_call_gc(sc);
      if (!last) {
        add_slot_unchecked(sc, e, caar(p), f[2], id);
        last = let_slots(e);
      } else
        last = add_slot_at_end(sc, id, last, caar(p), f[2]);
    }
  }
  sc->stack_end -= n * FRAME_WORDS;
  sc->curlet = e;
  if (reused && e == opt3(tail)) note_filling(sc, e);
  sc->code = cdr(tail);
}

/* (let ((a x) (b y)) form): the one body form is evaluated. */
void op_let_2a(zv_scheme *sc, bool reused) {
  zv_pointer form = sc->code, tail = cdr(form), b1 = opt1(tail), b2 = opt2(tail);
  zv_pointer v1 = fx_call(sc, cdr(b1));
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, v1, sc->nil);
  sc->value = bound_operand_value(sc, sc->let_symbol, car(b2), fx_call(sc, cdr(b2)));
  sc->stack_end -= FRAME_WORDS;
  sc->args = sc->stack_end[2];
  bind_two(sc, form, car(b1), car(b2), reused);
  sc->code = car(cddr(form));
}

/* (let ((a x) (b y) (c z)) form). */
void op_let_3a(zv_scheme *sc, bool reused) {
  zv_pointer form = sc->code, tail = cdr(form), b1 = caar(tail), b2 = opt1(tail), b3 = opt2(tail);
  zv_pointer v1 = fx_call(sc, cdr(b1));
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, v1, sc->nil);
  zv_pointer v2 = bound_operand_value(sc, sc->let_symbol, car(b2), fx_call(sc, cdr(b2)));
  zv_pointer *frame = sc->stack_end - FRAME_WORDS;
  frame[0] = v2;
  sc->value = bound_operand_value(sc, sc->let_symbol, car(b3), fx_call(sc, cdr(b3)));
  frame = sc->stack_end - FRAME_WORDS;
  zv_pointer e = reused ? reusable_let(sc, form) : nullptr;
  if (e) {
    update_let_with_three_slots(sc, e, frame[2], frame[0], sc->value);
    let_set_outlet(e, sc->curlet);
    sc->curlet = e;
    note_filling(sc, e);
  } else {
    sc->args = frame[0];
    e = make_let_with_two_slots(sc, sc->curlet, car(b2), sc->args, car(b3), sc->value);
    sc->curlet = e;
    frame = sc->stack_end - FRAME_WORDS;
    if (sc->free_heap_top <= sc->free_heap_trigger) try_to_call_gc(sc);
    add_slot_unchecked(sc, e, car(b1), frame[2], uint64_t(let_id(e)));
  }
  sc->stack_end -= FRAME_WORDS;
  sc->code = car(cddr(form));
}

/* ---- one binding ---- */


/* (let ((v (assq s1 s2))) body ...): true when the value is in the value
 * register; false when assq is no longer the function the form was checked
 * with, and the value must be evaluated as written (code is then the form). */
static bool let_opassq_value(zv_scheme *sc, zv_pointer form) {
  zv_pointer tail = cdr(form), body = cdr(tail), value = cadr(caar(tail));
  zv_pointer f = is_symbol(car(value)) ? lookup(sc, car(value)) : nullptr;
  if (!f || f != opt1(value)) return false;
  zv_pointer k = lookup(sc, opt2(tail)), l = lookup(sc, opt3(body));
  /* an unbound argument is reported by the call itself */
  if (!k || !l) return false;
  sc->value = is_null(l) ? sc->F : g_assq(sc, set_plist_2(sc, k, l));
  return true;
}

/* True: BEGIN on the body; false: EVAL on the value, its resume frame pushed. */
bool op_let_opassq(zv_scheme *sc, bool reused) {
  zv_pointer form = sc->code, tail = cdr(form);
  if (!let_opassq_value(sc, form)) {
    op_let_one(sc, reused, false);
    return false;
  }
  bind_one(sc, form, opt1(tail), reused);
  sc->code = cdr(tail);
  return true;
}

/* (let ((v p)) body ...), p needing the evaluator: EVAL on p follows, with
 * the resume frame pushed. */
void op_let_one(zv_scheme *sc, bool reused, bool one_form) {
  zv_pointer tail = cdr(sc->code);
  check_stack_size(sc);
  opcode_t resume = one_form ? (reused ? OP_LET_ONE_P_OLD_1 : OP_LET_ONE_P_NEW_1)
                             : (reused ? OP_LET_ONE_OLD_1 : OP_LET_ONE_NEW_1);
  /* the frame resumes on the whole form: the reused forms' tail holds the let,
   * and an error names the form's own head (let, or a one-binding let*) */
  push_stack_no_args(sc, resume, sc->code);
  sc->code = cadr(caar(tail));
}

/* The value of the one binding is in value; code is the popped frame's. */
void op_let_one_1(zv_scheme *sc, bool reused, bool one_form) {
  zv_pointer body;
  if (reused) {
    zv_pointer form = sc->code;
    body = cddr(form);
    bind_one(sc, form, caar(cadr(form)), true);
  } else {
    body = cddr(sc->code);
    sc->curlet = make_let_with_slot(sc, sc->curlet, opt2(body), sc->value);
  }
  sc->code = one_form ? car(body) : body;
}

/* (let ((v a)) body ...): code becomes the body. */
void op_let_a(zv_scheme *sc, bool reused) {
  zv_pointer form = sc->code, tail = cdr(form), binding = opt2(tail);
  sc->value = fx_call(sc, cdr(binding));
  bind_one(sc, form, car(binding), reused);
  sc->code = cdr(tail);
}

/* Hands back a let made by a run whose body has been computed, and its one
 * slot, unless something may have captured it meanwhile. */
static inline void free_let_1(zv_scheme *sc, zv_pointer e, uint64_t counter) {
  if (counter != sc->capture_let_counter || is_unheap(e)) return;
  zv_pointer slot = let_slots(e);
  if (slot && !is_unheap(slot)) free_cell(sc, slot);
  free_cell(sc, e);
}

/* (let ((v a)) b ...), every body form fx: the value of the last. */
void op_let_a_fx(zv_scheme *sc, bool reused) {
  zv_pointer form = sc->code;
  op_let_a(sc, reused);
  zv_pointer e = sc->curlet;
  uint64_t counter = sc->capture_let_counter;
  zv_pointer p = sc->code;
  for (; is_pair(cdr(p)); p = cdr(p)) fx_call(sc, p);
  sc->value = fx_call(sc, p);
  if (!reused || e != opt3(cdr(form))) free_let_1(sc, e, counter);
}

/* ---- named let ---- */

/* (let name ((v a)) body ...): name's let, the loop closure, and the
 * variable's let below it; code becomes the body. */
void op_named_let_a(zv_scheme *sc) {
  zv_pointer tail = cdr(sc->code), name = car(tail), binding = opt1(tail), body = cddr(tail);
  sc->args = fx_call(sc, cdr(binding));
  sc->code = body;
  sc->curlet = make_let_slowly(sc, sc->curlet);
  sc->w = cons(sc, car(binding), sc->nil);
  sc->x = make_closure_unchecked(sc, sc->w, body, T_CLOSURE, 1);
  if (sc->free_heap_top <= sc->free_heap_trigger) try_to_call_gc(sc);
  add_slot_unchecked(sc, sc->curlet, name, sc->x, uint64_t(let_id(sc->curlet)));
  sc->curlet = make_let_with_slot(sc, sc->curlet, car(binding), sc->args);
  sc->x->object.func.env = sc->curlet;
  sc->x = sc->nil;
  sc->w = sc->nil;
}

/* (let name ((v a) (w b)) body ...). */
void op_named_let_aa(zv_scheme *sc) {
  zv_pointer tail = cdr(sc->code), name = car(tail), b1 = opt1(tail), b2 = opt3(tail), body = cddr(tail);
  sc->args = fx_call(sc, cdr(b1));
  sc->value = bound_operand_value(sc, sc->let_symbol, car(b2), fx_call(sc, cdr(b2)));
  sc->code = body;
  sc->curlet = make_let_slowly(sc, sc->curlet);
  sc->w = cons(sc, car(b2), sc->nil);
  sc->w = cons(sc, car(b1), sc->w);
  sc->x = make_closure_unchecked(sc, sc->w, body, T_CLOSURE, 2);
  if (sc->free_heap_top <= sc->free_heap_trigger) try_to_call_gc(sc);
  add_slot_unchecked(sc, sc->curlet, name, sc->x, uint64_t(let_id(sc->curlet)));
  sc->curlet = make_let_with_two_slots(sc, sc->curlet, car(b1), sc->args, car(b2), sc->value);
  sc->x->object.func.env = sc->curlet;
  sc->x = sc->nil;
  sc->w = sc->nil;
}

/* (let name ((v a) ...) body ...), every value fx. */
void op_named_let_fx(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  sc->args = sc->nil;
  for (zv_pointer p = cadr(sc->code); is_pair(p); p = cdr(p)) {
    sc->value = bound_operand_value(sc, sc->let_symbol, caar(p), fx_call(sc, cdar(p)));
    sc->args = cons(sc, sc->value, sc->args);
  }
  sc->args = proper_list_reverse_in_place(sc, sc->args);
  op_named_let_1(sc);
}

/* ---- let* ---- */

/* Every value has an fx function; code becomes the body. */
void op_let_star_fx(zv_scheme *sc) {
  uint64_t remembered = NO_COUNTER;
  zv_pointer last = nullptr;
  sc->code = cdr(sc->code);
  for (zv_pointer p = car(sc->code); is_pair(p); p = cdr(p)) {
    sc->value = bound_operand_value(sc, sc->let_star_symbol, caar(p), fx_call(sc, cdar(p)));
    bind_let_star(sc, caar(p), &remembered, &last);
  }
  sc->code = cdr(sc->code);
}

void op_let_star_fx_a(zv_scheme *sc) {
  op_let_star_fx(sc);
  sc->value = fx_call(sc, sc->code);
}
