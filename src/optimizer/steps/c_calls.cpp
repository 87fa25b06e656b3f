/* The evaluator steps of C-function calls from annotated call sites, and the
 * checks of their cached callees. Safe calls fill the permanent scratch lists
 * (t1_1, t2_1, t3_1, t4_1) or a reused list and allocate nothing; a callee
 * that may keep its list gets a fresh one. Arguments that need the evaluator
 * wait in pushed frames; multiple values from them are spliced into a fresh
 * list applied through the function's generic entry. The cases that run
 * these steps are c_calls_cases.inc. */
#include "optimizer/steps/c_calls.h"

#include <string.h>

#include <type_traits>
#include <utility>

#include "core/cell.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/float_order.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "optimizer/annotation.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/lambda_star.h"
#include "eval/values.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/read.h"

/* ---- the cached-callee checks ---- */

/* C functions, C functions* included. */
static inline bool is_any_c_function(zv_pointer p) { return type(p) >= T_C_FUNCTION_STAR; }

/* A heap function cached in a code pair is kept alive through opt1_funcs. */
bool c_function_is_ok_looked_up(zv_scheme *sc, zv_pointer x) {
  zv_pointer f = lookup(sc, car(x)), cached = opt1(x);
  if (f == cached) return true;
  if (f && is_any_c_function(f) && has_c_proc(cached) && c_function_class(f) == c_function_class(cached)) {
    if (in_heap(f))
      cache_closure(sc, x, f);
    else
      set_opt1(x, f);
    return true;
  }
  sc->last_function = f;
  return false;
}

/* A variant that the site's chooser picked counts as the built-in it stands
 * in for: the head still names exactly that built-in. */
bool cl_function_is_ok(zv_scheme *sc, zv_pointer x) {
  zv_pointer f = lookup(sc, car(x)), cached = opt1(x);
  sc->last_function = f;
  if (f == cached) return true;
  return f && has_c_proc(cached) && c_function_data(cached) && c_function_base(cached) == f;
}

static inline bool inner_site_is_ok(zv_scheme *sc, zv_pointer inner) {
  return is_hop_twin(optimize_op(inner)) || c_function_is_ok(sc, inner);
}

bool c_function_is_ok_cadr(zv_scheme *sc, zv_pointer x) {
  return c_function_is_ok(sc, x) && inner_site_is_ok(sc, cadr(x));
}

bool c_function_is_ok_caddr(zv_scheme *sc, zv_pointer x) {
  return c_function_is_ok(sc, x) && inner_site_is_ok(sc, caddr(x));
}

bool c_function_is_ok_cadr_caddr(zv_scheme *sc, zv_pointer x) {
  return c_function_is_ok(sc, x) && inner_site_is_ok(sc, cadr(x)) && inner_site_is_ok(sc, caddr(x));
}

bool c_function_is_ok_cadr_opt3(zv_scheme *sc, zv_pointer x) {
  return c_function_is_ok(sc, x) && inner_site_is_ok(sc, cadr(x)) && inner_site_is_ok(sc, opt3(x));
}

/* ---- shared helpers ---- */

static inline zv_function c_entry(zv_pointer call) { return reinterpret_cast<zv_function>(opt2(call)); }

/* A symbol operand's value; an unbound one goes through the unbound-variable
 * handling, as the general path's reads do. */
static inline zv_pointer value_of(zv_scheme *sc, zv_pointer sym) { return lookup_checked(sc, sym); }

/* The same in a resume step: code holds the call, which an unbound
 * variable's error names when the recorded form does not hold sym. */
static zv_pointer resumed_value_of(zv_scheme *sc, zv_pointer sym) {
  zv_pointer v = lookup(sc, sym);
  return v ? v : unbound_variable(sc, sym);
}

/* The same while keep (and keep2), values got earlier and maybe held nowhere
 * else, wait: the unbound-variable handling may run any code. */
static zv_pointer value_keeping(zv_scheme *sc, zv_pointer sym, zv_pointer keep, zv_pointer keep2 = nullptr) {
  zv_pointer v = lookup(sc, sym);
  if (v) return v;
  gc_protect_via_stack(sc, keep);
  gc_protect_via_stack(sc, keep2 ? keep2 : sc->nil);
  v = unbound_variable(sc, sym);
  sc->stack_end -= 2 * FRAME_WORDS;
  return v;
}

/* The value kept by the protection frame on top of the stack. */
static inline zv_pointer protected_value(zv_scheme *sc) { return sc->stack_end[2 - FRAME_WORDS]; }

/* The callee neither keeps nor hands back the list it is given, so it may be
 * lent a scratch list: a safe or semi-safe C function without copy-args. */
static inline bool may_lend(zv_pointer f) {
  return has_flag(f, T_SAFE_PROCEDURE | T_SAFE_ARGS) && !has_flag(f, T_COPY_ARGS);
}

/* Calls the site's C entry on lst, a list the site lends for this call only (a
 * scratch list, a reused list or the code's own argument list). A callee that
 * may keep its list gets a copy; a lent list handed back as the value is
 * copied before the next call refills it. */
static zv_pointer call_lent(zv_scheme *sc, zv_pointer call, zv_pointer lst) {
  if (!may_lend(opt1(call))) {
    sc->args = copy_proper_list(sc, lst);
    return c_entry(call)(sc, sc->args);
  }
  zv_pointer v = c_entry(call)(sc, lst);
  return (v == lst) ? copy_proper_list(sc, lst) : v;
}

static inline zv_pointer fill_t1(zv_scheme *sc, zv_pointer a) {
  set_car(sc->t1_1, a);
  return sc->t1_1;
}
static inline zv_pointer fill_t2(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  set_car(sc->t2_1, a);
  set_car(sc->t2_2, b);
  return sc->t2_1;
}
static inline zv_pointer fill_t3(zv_scheme *sc, zv_pointer a, zv_pointer b, zv_pointer c) {
  set_car(sc->t3_1, a);
  set_car(sc->t3_2, b);
  set_car(sc->t3_3, c);
  return sc->t3_1;
}

/* args is a list of n for a call; a fresh heap one (the reused one is in use)
 * waits in a protection frame. The reused one is released, or the frame
 * dropped, by release_call_list. */
static zv_pointer call_list(zv_scheme *sc, zv_int n) {
  zv_pointer lst = safe_list_if_possible(sc, n);
  if (in_heap(lst)) gc_protect_via_stack(sc, lst);
  return lst;
}
static void release_call_list(zv_scheme *sc, zv_pointer lst) {
  if (in_heap(lst)) {
    if (sc->stack_end > sc->stack_start && stack_top_op(sc) == OP_GC_PROTECT && protected_value(sc) == lst)
      gc_unprotect_via_stack(sc);
  } else
    release_safe_list(sc, lst);
}

/* A step that computed two or more operands in turn looks, before it calls,
 * whether one of them gave several values as a marked list (see
 * operand_values_wait): the function then goes to the loop's APPLY on the
 * spliced operands, through its generic entry, as the general path applies
 * it. apply_spliced is true when it took the call so. */
[[gnu::cold, gnu::noinline]] static bool apply_spliced(zv_scheme *sc, zv_pointer call, zv_pointer lst) {
  if (!holds_operand_values(lst)) return false;
  apply_next(sc, c_function_base(opt1(call)), call, splice_operand_values(sc, lst));
  return true;
}
/* The same where lst is a list lent by call_list, given back first. */
[[gnu::cold, gnu::noinline]] static bool apply_spliced_call_list(zv_scheme *sc, zv_pointer call, zv_pointer lst) {
  if (!holds_operand_values(lst)) return false;
  zv_pointer args = splice_operand_values(sc, lst);
  release_call_list(sc, lst);
  apply_next(sc, c_function_base(opt1(call)), call, args);
  return true;
}

/* The argument count cached for the any-count shapes. */
static inline zv_int arg_count(zv_pointer call) { return opt3_count(cdr(call)); }

/* The multiple-values steps apply the function through its generic entry,
 * with the call beside it as the general path leaves it, so that an error
 * of the function, or of a procedure it applies, names the call. */
static inline void apply_generic(zv_scheme *sc, zv_pointer call, zv_pointer args) {
  sc->args = args;
  sc->code = c_function_base(opt1(call));
  note_applied_call(sc, sc->code, call);
}

/* A holder whose argument is a call of a function bound only once, with an fx
 * function chosen for the call's unchecked form: computed by that function
 * instead of by the evaluator. */
static inline bool gx_usable(zv_pointer holder) {
  if (!has_gx(holder)) return false;
  zv_pointer form = car(holder);
  return is_pair(form) && is_symbol(car(form)) && symbol_ctr(car(form)) == 1;
}

/* ---- operand templates ----
 * A step is an instance of a template over its operands: Sym<P> a symbol
 * whose value is looked up, Con<P> a constant (or a quoted datum) cached at
 * P, Reg<R> a value that a resume step finds in register R, Fx<H> an
 * argument computed by the fx function of holder H, FxOf<P> an argument
 * that is a call with an fx function of its own. safe_c_1/2/3 take at most
 * one fx argument: it is computed first; then the symbols are read in
 * argument order, each keeping the values read before it, which wait for
 * the list and may be held nowhere else; the constants, held by the code,
 * and the registers are taken as the list is filled, after the last read. */

enum operand_kind { SYMBOL_OPERAND, CONSTANT_OPERAND, REGISTER_OPERAND, FX_OPERAND };

/* Places in the argument list a = cdr(call), or in the call itself. */
template <zv_pointer (*Get)(zv_pointer)> struct InArgs {
  static zv_pointer at(zv_pointer, zv_pointer a) { return Get(a); }
};
template <zv_pointer (*Get)(zv_pointer)> struct InCall {
  static zv_pointer at(zv_pointer call, zv_pointer) { return Get(call); }
};
using InCallOpt3 = InCall<opt3>;
static inline zv_pointer itself(zv_pointer p) { return p; }
using InCar = InArgs<car>;
using InCadr = InArgs<cadr>;
using InCaddr = InArgs<caddr>;
using InOpt1 = InArgs<opt1>;
using InOpt2 = InArgs<opt2>;
using InOpt3 = InArgs<opt3>;
/* The holders of the first, second and third arguments. */
using First = InArgs<itself>;
using Second = InArgs<cdr>;
using Third = InArgs<cddr>;

/* Read gives the symbol's value when no value waits for the list. */
template <class P, zv_pointer (*Read)(zv_scheme *, zv_pointer) = value_of> struct Sym : P {
  static constexpr operand_kind kind = SYMBOL_OPERAND;
  static zv_pointer read(zv_scheme *sc, zv_pointer call, zv_pointer a) { return Read(sc, P::at(call, a)); }
};
/* A symbol read by a resume step: its unbound error names the call. */
template <class P> using ResumedSym = Sym<P, resumed_value_of>;
template <class P> struct Con : P {
  static constexpr operand_kind kind = CONSTANT_OPERAND;
};
template <zv_pointer zv_scheme::*R> struct Reg {
  static constexpr operand_kind kind = REGISTER_OPERAND;
  static zv_pointer run(zv_scheme *sc, zv_pointer, zv_pointer) { return sc->*R; }
};
using Value = Reg<&zv_scheme::value>;
using Args = Reg<&zv_scheme::args>;
template <class H> struct Fx : H {
  static constexpr operand_kind kind = FX_OPERAND;
  static zv_pointer run(zv_scheme *sc, zv_pointer call, zv_pointer a) { return fx_call(sc, H::at(call, a)); }
};
/* (f (g s) ...): the fx function sits in opt2 of that call's own argument
 * list and is called with the call. */
template <class P> struct FxOf : P {
  static constexpr operand_kind kind = FX_OPERAND;
  static zv_pointer run(zv_scheme *sc, zv_pointer call, zv_pointer a) {
    zv_pointer inner = P::at(call, a);
    return fx_proc(cdr(inner))(sc, inner);
  }
};

template <class R> constexpr int symbol_count = (R::kind == SYMBOL_OPERAND) ? 1 : 0;

/* Operand R's value got now, nothing waiting. */
template <class R> static inline zv_pointer operand_now(zv_scheme *sc, zv_pointer call, zv_pointer a) {
  if constexpr (R::kind == SYMBOL_OPERAND)
    return R::read(sc, call, a);
  else if constexpr (R::kind == CONSTANT_OPERAND)
    return R::at(call, a);
  else
    return R::run(sc, call, a);
}

/* The value of symbol operand R, read while Waiting values (w1, then w2)
 * wait for the list; a constant's or register's is taken where the list is
 * filled. */
template <class R, int Waiting>
static inline zv_pointer operand_value(zv_scheme *sc, zv_pointer call, zv_pointer a, zv_pointer w1, zv_pointer w2) {
  if constexpr (R::kind != SYMBOL_OPERAND)
    return nullptr;
  else if constexpr (Waiting == 0)
    return R::read(sc, call, a);
  else if constexpr (Waiting == 1)
    return value_keeping(sc, R::at(call, a), w1);
  else
    return value_keeping(sc, R::at(call, a), w1, w2);
}

template <class R> static inline zv_pointer fx_value(zv_scheme *sc, zv_pointer call, zv_pointer a) {
  static_assert(R::kind == FX_OPERAND, "an fx operand");
  return R::run(sc, call, a);
}

/* What operand R puts in the list: v, the value read before, or a constant
 * or a register's value. */
template <class R> static inline zv_pointer list_item(zv_scheme *sc, zv_pointer call, zv_pointer a, zv_pointer v) {
  if constexpr (R::kind == CONSTANT_OPERAND || R::kind == REGISTER_OPERAND)
    return operand_now<R>(sc, call, a);
  else
    return v;
}

/* With one symbol and no fx argument nothing waits: every operand is read
 * where the list is filled, in any order, so a register (which running
 * code may change) goes with no symbol. */
template <class... R> constexpr bool one_symbol_alone =
    ((R::kind != FX_OPERAND) && ...) &&
    ((symbol_count<R> + ...) == 0 || ((symbol_count<R> + ...) == 1 && ((R::kind != REGISTER_OPERAND) && ...)));

/* The call of the filled list lst. An fx operand among R may be a form with
 * a tail (and, or, if, cond, begin) whose tail gave several values, a holder
 * that a rebinding inside the form stripped (see operand_values_wait): the
 * function is then applied to the spliced operands as the general path
 * applies it. */
template <class... R> static inline void call_filled(zv_scheme *sc, zv_pointer call, zv_pointer lst) {
  if constexpr (((R::kind == FX_OPERAND) || ...))
    if (operand_values_wait(sc) && apply_spliced(sc, call, lst)) [[unlikely]]
      return;
  sc->value = call_lent(sc, call, lst);
}

template <class A> static inline void safe_c_1(zv_scheme *sc) {
  zv_pointer call = sc->code, a = cdr(call);
  zv_pointer x;
  if constexpr (A::kind == FX_OPERAND)
    x = fx_value<A>(sc, call, a);
  else
    x = operand_now<A>(sc, call, a);
  call_filled<A>(sc, call, fill_t1(sc, x));
}

/* Two operands: a form with a tail never is the one computed operand here
 * (the call keeps the shape of two computed operands, see narrow_safe_c_aa). */
template <class A, class B> static inline void safe_c_2(zv_scheme *sc) {
  zv_pointer call = sc->code, a = cdr(call);
  if constexpr (one_symbol_alone<A, B>) {
    sc->value = call_lent(sc, call, fill_t2(sc, operand_now<A>(sc, call, a), operand_now<B>(sc, call, a)));
    return;
  }
  zv_pointer x, y;
  if constexpr (A::kind == FX_OPERAND) {
    x = fx_value<A>(sc, call, a);
    y = operand_value<B, 1>(sc, call, a, x, nullptr);
  } else if constexpr (B::kind == FX_OPERAND) {
    y = fx_value<B>(sc, call, a);
    x = operand_value<A, 1>(sc, call, a, y, nullptr);
  } else {
    x = operand_value<A, 0>(sc, call, a, nullptr, nullptr);
    y = operand_value<B, symbol_count<A>>(sc, call, a, x, nullptr);
  }
  sc->value = call_lent(sc, call, fill_t2(sc, list_item<A>(sc, call, a, x), list_item<B>(sc, call, a, y)));
}

template <class A, class B, class D> static inline void safe_c_3(zv_scheme *sc) {
  zv_pointer call = sc->code, a = cdr(call);
  if constexpr (one_symbol_alone<A, B, D>) {
    sc->value = call_lent(sc, call,
                          fill_t3(sc, operand_now<A>(sc, call, a), operand_now<B>(sc, call, a),
                                  operand_now<D>(sc, call, a)));
    return;
  }
  zv_pointer x, y, z;
  if constexpr (A::kind == FX_OPERAND) {
    x = fx_value<A>(sc, call, a);
    y = operand_value<B, 1>(sc, call, a, x, nullptr);
    z = operand_value<D, 1 + symbol_count<B>>(sc, call, a, x, y);
  } else if constexpr (B::kind == FX_OPERAND) {
    y = fx_value<B>(sc, call, a);
    x = operand_value<A, 1>(sc, call, a, y, nullptr);
    z = operand_value<D, 1 + symbol_count<A>>(sc, call, a, y, x);
  } else if constexpr (D::kind == FX_OPERAND) {
    z = fx_value<D>(sc, call, a);
    x = operand_value<A, 1>(sc, call, a, z, nullptr);
    y = operand_value<B, 1 + symbol_count<A>>(sc, call, a, z, x);
  } else {
    x = operand_value<A, 0>(sc, call, a, nullptr, nullptr);
    y = operand_value<B, symbol_count<A>>(sc, call, a, x, nullptr);
    z = operand_value<D, symbol_count<A> + symbol_count<B>>(sc, call, a, symbol_count<A> ? x : y, y);
  }
  call_filled<A, B, D>(
      sc, call, fill_t3(sc, list_item<A>(sc, call, a, x), list_item<B>(sc, call, a, y), list_item<D>(sc, call, a, z)));
}

/* ---- values waiting in protection frames ----
 * safe_c_framed takes two or more computed operands: fx arguments, and a
 * register taken before an fx argument runs (which may overwrite it). They
 * are computed in argument order, each value but the last waiting in a
 * protection frame; then a symbol is read keeping the last; the list is
 * filled from the frames, which are dropped before the call. */

template <class R> constexpr bool is_computed = R::kind == FX_OPERAND || R::kind == REGISTER_OPERAND;

/* The number of computed operands before position i. */
template <class... R> constexpr int computed_before(size_t i) {
  constexpr bool computed[] = {is_computed<R>...};
  int n = 0;
  for (size_t j = 0; j < i; j++) n += computed[j];
  return n;
}

static inline zv_pointer fill_list(zv_scheme *sc, zv_pointer a, zv_pointer b) { return fill_t2(sc, a, b); }
static inline zv_pointer fill_list(zv_scheme *sc, zv_pointer a, zv_pointer b, zv_pointer c) {
  return fill_t3(sc, a, b, c);
}
/* t4_1's rest is t3_1. */
static inline zv_pointer fill_list(zv_scheme *sc, zv_pointer a, zv_pointer b, zv_pointer c, zv_pointer d) {
  set_car(sc->t4_1, a);
  fill_t3(sc, b, c, d);
  return sc->t4_1;
}

template <class... R> struct Framed {
  static constexpr int frames = (int(is_computed<R>) + ...) - 1;
  static_assert(frames >= 1 && (symbol_count<R> + ...) <= 1, "two computed operands, at most one symbol");

  /* Computed operand R, the Slot-th computed one. */
  template <class R1, int Slot>
  static inline void compute(zv_scheme *sc, zv_pointer call, zv_pointer a, zv_pointer &last) {
    if constexpr (is_computed<R1>) {
      zv_pointer v = R1::run(sc, call, a);
      if constexpr (Slot < frames)
        gc_protect_via_stack(sc, v);
      else
        last = v;
    }
  }
  template <class R1>
  static inline void read_symbol(zv_scheme *sc, zv_pointer call, zv_pointer a, zv_pointer last, zv_pointer &sym) {
    if constexpr (R1::kind == SYMBOL_OPERAND) sym = value_keeping(sc, R1::at(call, a), last);
  }
  template <class R1, int Slot>
  static inline zv_pointer item(zv_scheme *sc, zv_pointer call, zv_pointer a, zv_pointer last, zv_pointer sym) {
    if constexpr (R1::kind == SYMBOL_OPERAND)
      return sym;
    else if constexpr (R1::kind == CONSTANT_OPERAND)
      return R1::at(call, a);
    else if constexpr (Slot < frames)
      return sc->stack_end[2 - (frames - Slot) * FRAME_WORDS];
    else
      return last;
  }

  template <size_t... I> static inline void run(zv_scheme *sc, std::index_sequence<I...>) {
    zv_pointer call = sc->code, a = cdr(call), last = nullptr, sym = nullptr;
    (compute<R, computed_before<R...>(I)>(sc, call, a, last), ...);
    (read_symbol<R>(sc, call, a, last, sym), ...);
    zv_pointer lst = fill_list(sc, item<R, computed_before<R...>(I)>(sc, call, a, last, sym)...);
    sc->stack_end -= frames * FRAME_WORDS;
    if (operand_values_wait(sc) && apply_spliced(sc, call, lst)) [[unlikely]]
      return;
    sc->value = call_lent(sc, call, lst);
  }
};

template <class... R> static inline void safe_c_framed(zv_scheme *sc) {
  Framed<R...>::run(sc, std::index_sequence_for<R...>{});
}

/* ---- any-count shapes ---- */

/* Puts in lst, pair by pair, what item gives for each argument holder of
 * call. */
template <class Item> static inline void fill_from_holders(zv_scheme *sc, zv_pointer call, zv_pointer lst, Item item) {
  for (zv_pointer p = lst, h = cdr(call); is_pair(h); p = cdr(p), h = cdr(h)) set_car(p, item(sc, h));
}

/* A fresh list needs no protection of its own values: it is their place. */
template <class Item> static inline void safe_c_n(zv_scheme *sc, Item item) {
  zv_pointer call = sc->code;
  zv_pointer lst = call_list(sc, arg_count(call));
  fill_from_holders(sc, call, lst, item);
  if (operand_values_wait(sc) && apply_spliced_call_list(sc, call, lst)) [[unlikely]]
    return;
  sc->value = call_lent(sc, call, lst);
  release_call_list(sc, lst);
}

static inline zv_pointer symbol_item(zv_scheme *sc, zv_pointer h) { return value_of(sc, car(h)); }
static inline zv_pointer fx_item(zv_scheme *sc, zv_pointer h) { return fx_call(sc, h); }

/* ---- steps that push a resume frame ----
 * A first step of an argument that needs the evaluator pushes the frame of
 * its resume step (Then<op>, ThenSite: the one cached for the site, or
 * ThenByOwn: the plain or multiple-values one by the running code) with the
 * call as code and in args NoWord (nil), a constant, or a value got before
 * the frame (one held in args first where HeldInArgs says so); code is then
 * the argument's form. */

template <opcode_t Op> struct Then {
  static opcode_t op(zv_scheme *, zv_pointer) { return Op; }
};
struct ThenSite {
  static opcode_t op(zv_scheme *, zv_pointer call) { return sp_resume_op(call); }
};
template <opcode_t Own, opcode_t Next, opcode_t NextMv> struct ThenByOwn {
  static opcode_t op(zv_scheme *sc, zv_pointer) { return (sc->cur_op == Own) ? Next : NextMv; }
};

struct NoWord {};
template <class W> struct HeldInArgs {
  static constexpr operand_kind kind = REGISTER_OPERAND;
  static zv_pointer run(zv_scheme *sc, zv_pointer call, zv_pointer a) {
    sc->args = operand_now<W>(sc, call, a);
    return sc->args;
  }
};
/* A copy of the values list, which the next step adds to. */
struct CopiedValues {
  static constexpr operand_kind kind = REGISTER_OPERAND;
  static zv_pointer run(zv_scheme *sc, zv_pointer, zv_pointer) { return copy_proper_list(sc, sc->value); }
};

template <class Resume, class Word, class Form> static inline void eval_after_frame(zv_scheme *sc) {
  zv_pointer call = sc->code, a = cdr(call);
  if constexpr (std::is_same_v<Word, NoWord>)
    push_stack_no_args(sc, Resume::op(sc, call), call);
  else {
    zv_pointer w = operand_now<Word>(sc, call, a);
    push_stack(sc, Resume::op(sc, call), w, call);
  }
  sc->code = Form::at(call, a);
}

/* (f a p): a's value waits in the frame of p's resume step. a may give
 * several values as a marked list (a holder that a rebinding stripped while
 * the step was under way, see operand_values_wait): the frame then becomes
 * the any-count step's (ANY_C_NP_1, the value waiting in its args after the
 * holders still to do, none), which splices them once p's value is in, as
 * the general path does. */
[[gnu::cold, gnu::noinline]] static void held_values_wait_for_p(zv_scheme *sc) {
  zv_pointer *frame = sc->stack_end - FRAME_WORDS;
  sc->args = cons(sc, sc->args, sc->nil);
  sc->args = cons(sc, sc->nil, sc->args);
  frame[2] = sc->args;
  frame[3] = op_to_word(OP_ANY_C_NP_1);
}

template <class Resume> static inline void held_fx_after_frame(zv_scheme *sc) {
  eval_after_frame<Resume, HeldInArgs<Fx<First>>, InCadr>(sc);
  if (is_waiting_values(sc, sc->args)) [[unlikely]]
    held_values_wait_for_p(sc);
}

/* ---- fresh lists ----
 * (x) or (x . tail), (x y . tail) for a callee that may keep its list or
 * for the generic entry: x waits in a protection frame while y is got; the
 * last value is held in a register while its pair is made (args for a
 * symbol, value otherwise) and the list ends in args. */

template <class R> constexpr zv_pointer zv_scheme::*holding_register =
    (R::kind == SYMBOL_OPERAND) ? &zv_scheme::args : &zv_scheme::value;

template <zv_pointer zv_scheme::*Tail, class A, class B = void> static inline zv_pointer fresh_list(zv_scheme *sc) {
  zv_pointer call = sc->code, a = cdr(call);
  constexpr bool two = !std::is_void_v<B>;
  using Last = std::conditional_t<two, B, A>;
  constexpr zv_pointer zv_scheme::*hold = holding_register<Last>;
  if constexpr (two) gc_protect_via_stack(sc, operand_now<A>(sc, call, a));
  sc->*hold = operand_now<Last>(sc, call, a);
  sc->args = cons(sc, sc->*hold, sc->*Tail);
  if constexpr (two) {
    sc->args = cons(sc, protected_value(sc), sc->args);
    gc_unprotect_via_stack(sc);
  }
  return sc->args;
}

/* ---- safe calls on symbols and constants ---- */
/* Operands are read where the optimizer cached them: the first argument in
 * the car of the argument list A = cdr(call), the others in A's opt fields. */

void op_safe_c_nc(zv_scheme *sc) { sc->value = call_lent(sc, sc->code, cdr(sc->code)); }

void op_safe_c_s(zv_scheme *sc) { safe_c_1<Sym<InCar>>(sc); }
void op_safe_c_ss(zv_scheme *sc) { safe_c_2<Sym<InCar>, Sym<InOpt2>>(sc); }
void op_safe_c_sc(zv_scheme *sc) { safe_c_2<Sym<InCar>, Con<InOpt2>>(sc); }
void op_safe_c_cs(zv_scheme *sc) { safe_c_2<Con<InOpt1>, Sym<InOpt2>>(sc); }
void op_safe_c_cq(zv_scheme *sc) { safe_c_2<Con<InCar>, Con<InOpt2>>(sc); }
void op_safe_c_sss(zv_scheme *sc) { safe_c_3<Sym<InCar>, Sym<InOpt1>, Sym<InOpt2>>(sc); }
void op_safe_c_scs(zv_scheme *sc) { safe_c_3<Sym<InCar>, Con<InOpt1>, Sym<InOpt2>>(sc); }
void op_safe_c_ssc(zv_scheme *sc) { safe_c_3<Sym<InCar>, Sym<InOpt1>, Con<InOpt2>>(sc); }
void op_safe_c_css(zv_scheme *sc) { safe_c_3<Con<InCar>, Sym<InOpt1>, Sym<InOpt2>>(sc); }
void op_safe_c_scc(zv_scheme *sc) { safe_c_3<Sym<InCar>, Con<InOpt1>, Con<InOpt2>>(sc); }
void op_safe_c_csc(zv_scheme *sc) { safe_c_3<Con<InOpt3>, Sym<InOpt1>, Con<InOpt2>>(sc); }
void op_safe_c_ccs(zv_scheme *sc) { safe_c_3<Con<InCar>, Con<InOpt2>, Sym<InOpt1>>(sc); }

void op_safe_c_ns(zv_scheme *sc) { safe_c_n(sc, symbol_item); }

/* ---- safe calls with fx arguments ---- */
/* Running an fx function may collect and may refill the scratch lists, so a
 * value goes into its list only when no fx function remains to run; earlier
 * fx values wait in protection frames. */

void op_safe_c_a(zv_scheme *sc) { safe_c_1<Fx<First>>(sc); }
void op_safe_c_aa(zv_scheme *sc) { safe_c_framed<Fx<First>, Fx<Second>>(sc); }

/* (f s a), (f a s): the symbol is cached in opt3 of the call; (f c a), (f a
 * c): so is the constant (a quote form's datum). */
void op_safe_c_sa(zv_scheme *sc) { safe_c_2<Sym<InCallOpt3>, Fx<Second>>(sc); }
void op_safe_c_as(zv_scheme *sc) { safe_c_2<Fx<First>, Sym<InCallOpt3>>(sc); }
void op_safe_c_ca(zv_scheme *sc) { safe_c_2<Con<InCallOpt3>, Fx<Second>>(sc); }
void op_safe_c_ac(zv_scheme *sc) { safe_c_2<Fx<First>, Con<InCallOpt3>>(sc); }

/* (f a a a), and (f a g g). */
void op_safe_c_aaa(zv_scheme *sc) { safe_c_framed<Fx<First>, Fx<Second>, Fx<Third>>(sc); }
void op_safe_c_agg(zv_scheme *sc) { op_safe_c_aaa(sc); }
void op_safe_c_4a(zv_scheme *sc) { safe_c_framed<Fx<First>, Fx<Second>, Fx<Third>, Fx<InArgs<cdddr>>>(sc); }

void op_safe_c_na(zv_scheme *sc) { safe_c_n(sc, fx_item); }

/* (f c a c a ...): the constants sit in opt2 of their holders. */
void op_safe_c_all_ca(zv_scheme *sc) {
  safe_c_n(sc, [constant = false](zv_scheme *sc, zv_pointer h) mutable {
    constant = !constant;
    return constant ? opt2(h) : fx_call(sc, h);
  });
}

/* The three-argument shapes with one or two fx arguments: the fx arguments
 * first, then the symbols and constants. */
void op_safe_c_ssa(zv_scheme *sc) { safe_c_3<Sym<InCar>, Sym<InCadr>, Fx<Third>>(sc); }
void op_safe_c_sas(zv_scheme *sc) { safe_c_3<Sym<InCar>, Fx<Second>, Sym<InCaddr>>(sc); }
void op_safe_c_csa(zv_scheme *sc) { safe_c_3<Con<InCar>, Sym<InCadr>, Fx<Third>>(sc); }
void op_safe_c_sca(zv_scheme *sc) { safe_c_3<Sym<InCar>, Con<InCadr>, Fx<Third>>(sc); }
void op_safe_c_ass(zv_scheme *sc) { safe_c_3<Fx<First>, Sym<InCadr>, Sym<InCaddr>>(sc); }
void op_safe_c_cac(zv_scheme *sc) { safe_c_3<Con<InCar>, Fx<Second>, Con<InCaddr>>(sc); }
void op_safe_c_saa(zv_scheme *sc) { safe_c_framed<Sym<InCar>, Fx<Second>, Fx<Third>>(sc); }

/* (f (g s) (h s)) */
void op_safe_c_ff(zv_scheme *sc) { safe_c_framed<FxOf<InCar>, FxOf<InCadr>>(sc); }

/* (f (lambda params body ...) a): a new closure at each call. */
void op_cl_fa(zv_scheme *sc) {
  zv_pointer call = sc->code, lambda = cadr(call);
  set_car(sc->t2_2, fx_call(sc, cddr(call)));
  zv_pointer params = cadr(lambda);
  /* a rest parameter gets a list of its own, as evaluating the lambda gives it */
  uint64_t typ = zv_is_proper_list(sc, params) ? uint64_t(T_CLOSURE) : uint64_t(T_CLOSURE | T_COPY_ARGS);
  set_car(sc->t2_1, make_closure(sc, params, cddr(lambda), typ, CLOSURE_ARITY_NOT_SET));
  sc->value = call_lent(sc, call, sc->t2_1);
}

/* ---- C functions* ---- */
/* code becomes the function before its parameter list is made. The list
 * lent to that step ends up in an error's information when a keyword is
 * misused or there are too many values, so such a list is a fresh one. */

static bool may_be_misused(zv_pointer f, zv_pointer lst) {
  zv_int n = 0;
  for (zv_pointer p = lst; is_pair(p); p = cdr(p), n++)
    if (is_keyword(car(p))) return true;
  return n > c_function_all_args(f);
}

/* f on the values in args, bound as its parameter list says. */
static void call_star(zv_scheme *sc, zv_pointer f) {
  if (may_be_misused(f, sc->args)) sc->args = copy_proper_list(sc, sc->args);
  sc->code = f;
  sc->value = c_function_call(f)(sc, set_c_function_star_args(sc));
}

/* f on its first n parameters, given in args and no keywords, the others
 * taking their defaults. */
static inline void call_star_positional(zv_scheme *sc, zv_pointer f, zv_int n) {
  sc->code = f;
  sc->value = c_function_call(f)(sc, set_c_function_star_defaults(sc, n));
}

void op_safe_c_star(zv_scheme *sc) { call_star_positional(sc, opt1(sc->code), 0); }

/* A keyword alone has no value: the general binding reports it. */
void op_safe_c_star_a(zv_scheme *sc) {
  zv_pointer f = opt1(sc->code);
  sc->value = fx_call(sc, cdr(sc->code));
  sc->args = cons(sc, sc->value, sc->nil);
  if (is_keyword(sc->value))
    call_star(sc, f);
  else
    call_star_positional(sc, f, 1);
}

/* The first value waits in temp1, which the binding leaves alone. */
void op_safe_c_star_aa(zv_scheme *sc) {
  zv_pointer f = opt1(sc->code), a = cdr(sc->code);
  sc->temp1 = fx_call(sc, a);
  zv_pointer y = fx_call(sc, cdr(a));
  sc->args = fill_t2(sc, sc->temp1, y);
  sc->temp1 = sc->nil;
  if (operand_values_wait(sc) && apply_spliced(sc, sc->code, sc->args)) [[unlikely]]
    return;
  call_star(sc, f);
}

void op_safe_c_star_na(zv_scheme *sc) {
  zv_pointer call = sc->code, f = opt1(call);
  zv_pointer lst = call_list(sc, arg_count(call));
  fill_from_holders(sc, call, lst, fx_item);
  sc->args = lst;
  if (operand_values_wait(sc) && apply_spliced_call_list(sc, call, lst)) [[unlikely]]
    return;
  call_star(sc, f);
  release_call_list(sc, lst);
}

/* ---- safe calls with arguments that need the evaluator ---- */
/* The stack was tested by the case before a first step pushes. A value got
 * before the argument rides in the frame's args word; a resume step finds
 * it in args and the argument's value in value. */

void op_safe_c_p(zv_scheme *sc) { eval_after_frame<Then<OP_SAFE_C_P_1>, NoWord, InCar>(sc); }
void op_safe_c_p_1(zv_scheme *sc) { safe_c_1<Value>(sc); }
void op_c_p_mv(zv_scheme *sc) { apply_generic(sc, sc->code, copy_proper_list(sc, sc->value)); }

/* The values, then the one value in args, through the generic entry. */
static inline void apply_values_then_args(zv_scheme *sc) {
  sc->args = cons(sc, sc->args, sc->nil);
  apply_generic(sc, sc->code, pair_append(sc, sc->value, sc->args));
}

void op_safe_c_ps(zv_scheme *sc) { eval_after_frame<Then<OP_SAFE_C_PS_1>, NoWord, InCar>(sc); }
void op_safe_c_ps_1(zv_scheme *sc) { safe_c_2<Value, ResumedSym<InCadr>>(sc); }
void op_safe_c_ps_mv(zv_scheme *sc) {
  sc->args = resumed_value_of(sc, caddr(sc->code));
  apply_values_then_args(sc);
}

/* The constant is cached in opt3 of the argument list. */
void op_safe_c_pc(zv_scheme *sc) { eval_after_frame<Then<OP_SAFE_C_PC_1>, Con<InOpt3>, InCar>(sc); }
void op_safe_c_pc_1(zv_scheme *sc) { safe_c_2<Value, Args>(sc); }
void op_safe_c_pc_mv(zv_scheme *sc) { apply_values_then_args(sc); }

/* (f x p), (f c p): the resume step is the one cached for the site. */
void op_safe_c_sp(zv_scheme *sc) { eval_after_frame<ThenSite, Sym<InCar>, InCadr>(sc); }
void op_safe_c_cp(zv_scheme *sc) { eval_after_frame<ThenSite, Con<InOpt3>, InCadr>(sc); }

void op_safe_c_sp_1(zv_scheme *sc) { safe_c_2<Args, Value>(sc); }

void op_safe_cons_sp_1(zv_scheme *sc) { sc->value = cons(sc, sc->args, sc->value); }

void op_safe_add_sp_1(zv_scheme *sc) {
  zv_pointer x = sc->args, y = sc->value;
  sc->value = (is_integer(x) && is_integer(y)) ? add_if_overflow_to_real_or_big_integer(sc, integer(x), integer(y))
                                               : add_p_pp(sc, x, y);
}

void op_safe_multiply_sp_1(zv_scheme *sc) {
  zv_pointer x = sc->args, y = sc->value;
  sc->value = (type(x) == T_REAL && type(y) == T_REAL) ? make_real(sc, ordered_mul(real(x), real(y))) : multiply_p_pp(sc, x, y);
}

/* The value in args, then the values, through the generic entry. */
void op_safe_c_sp_mv(zv_scheme *sc) { apply_generic(sc, sc->code, cons(sc, sc->args, sc->value)); }

/* The P argument is cached in opt3 of the call. */
void op_safe_c_ssp(zv_scheme *sc) { eval_after_frame<Then<OP_SAFE_C_SSP_1>, NoWord, InCallOpt3>(sc); }
void op_safe_c_ssp_1(zv_scheme *sc) { safe_c_3<Sym<InCall<cadr>>, Sym<InCall<caddr>>, Value>(sc); }
void op_safe_c_ssp_mv(zv_scheme *sc) {
  apply_generic(sc, sc->code, fresh_list<&zv_scheme::value, Sym<InCar>, Sym<InCadr>>(sc));
}

/* (f a p), (f p a): false when both values came without the evaluator (the
 * p is a call usable as an fx argument). The arguments run left to right,
 * so a p that reads what a changes sees the change; an a that rebinds the
 * p's callee leaves the p's holder stripped, evaluating it afresh, and the
 * several values the new callee may return are spliced in as op_safe_c_aa
 * splices them. */
bool op_safe_c_ap(zv_scheme *sc) {
  if (gx_usable(cddr(sc->code))) {
    op_safe_c_aa(sc);
    return false;
  }
  held_fx_after_frame<ThenSite>(sc);
  return true;
}

bool op_safe_c_pa(zv_scheme *sc) {
  if (gx_usable(cdr(sc->code))) {
    op_safe_c_aa(sc);
    return false;
  }
  eval_after_frame<Then<OP_SAFE_C_PA_1>, NoWord, InCar>(sc);
  return true;
}

void op_safe_c_pa_1(zv_scheme *sc) { safe_c_framed<Value, Fx<Second>>(sc); }

/* The copy of the values waits in a frame while the fx argument runs. */
void op_safe_c_pa_mv(zv_scheme *sc) {
  zv_pointer call = sc->code;
  zv_pointer lst = copy_proper_list(sc, sc->value);
  gc_protect_via_stack(sc, lst);
  sc->value = fx_call(sc, cddr(call));
  lst = append_in_place(sc, lst, cons(sc, sc->value, sc->nil));
  gc_unprotect_via_stack(sc);
  if (operand_values_wait(sc)) [[unlikely]]
    lst = splice_operand_values(sc, lst);
  apply_generic(sc, call, lst);
}

void op_safe_c_pp(zv_scheme *sc) {
  if (gx_usable(cdr(sc->code)))
    held_fx_after_frame<ThenSite>(sc);
  else
    eval_after_frame<Then<OP_SAFE_C_PP_1>, NoWord, InCar>(sc);
}

void op_safe_c_pp_1(zv_scheme *sc) { eval_after_frame<ThenSite, Value, InCadr>(sc); }
void op_safe_c_pp_3_mv(zv_scheme *sc) { eval_after_frame<Then<OP_SAFE_C_PP_5>, CopiedValues, InCadr>(sc); }

/* args holds the copy of the first values (maybe none). */
void op_safe_c_pp_5(zv_scheme *sc) {
  sc->value = cons(sc, sc->value, sc->nil);
  sc->args = append_in_place(sc, sc->args, sc->value);
  apply_generic(sc, sc->code, sc->args);
}

void op_safe_c_pp_6_mv(zv_scheme *sc) { apply_generic(sc, sc->code, pair_append(sc, sc->args, sc->value)); }

/* (f p p p): the first value rides in the frames' args word, the second in
 * a protection frame below the last frame. After multiple values the same
 * frames carry the _MV steps (each code plus 3). */
void op_safe_c_3p(zv_scheme *sc) { eval_after_frame<Then<OP_SAFE_C_3P_1>, NoWord, InCar>(sc); }

void op_safe_c_3p_1(zv_scheme *sc) {
  eval_after_frame<ThenByOwn<OP_SAFE_C_3P_1, OP_SAFE_C_3P_2, OP_SAFE_C_3P_2_MV>, HeldInArgs<Value>, InCadr>(sc);
}

void op_safe_c_3p_2(zv_scheme *sc) {
  gc_protect_via_stack(sc, sc->value);
  check_stack_size(sc);
  eval_after_frame<ThenByOwn<OP_SAFE_C_3P_2, OP_SAFE_C_3P_3, OP_SAFE_C_3P_3_MV>, Args, InCaddr>(sc);
}

/* The second value's frame was pushed by the step before, so it is no
 * instance of safe_c_framed. */
void op_safe_c_3p_3(zv_scheme *sc) {
  zv_pointer lst = fill_t3(sc, sc->args, protected_value(sc), sc->value);
  gc_unprotect_via_stack(sc);
  sc->value = call_lent(sc, sc->code, lst);
}

/* A value delivered as (#<unused> v ...) stands for the values v ...;
 * any other is one argument. */
static zv_pointer as_argument_list(zv_scheme *sc, zv_pointer v) {
  if (is_pair(v) && car(v) == sc->unused) return cdr(v);
  return cons(sc, v, sc->nil);
}

void op_safe_c_3p_3_mv(zv_scheme *sc) {
  sc->args = as_argument_list(sc, sc->args);
  zv_pointer *kept = &sc->stack_end[2 - FRAME_WORDS];
  *kept = as_argument_list(sc, *kept);
  sc->value = as_argument_list(sc, sc->value);
  zv_pointer middle = *kept;
  gc_unprotect_via_stack(sc);
  zv_pointer lst = append_in_place(sc, sc->args, append_in_place(sc, middle, sc->value));
  apply_generic(sc, sc->code, lst);
}

/* ---- unsafe C calls ---- */
/* The callee may keep its list, so every list is fresh; it waits in args
 * during the call. */

static inline void call_fresh(zv_scheme *sc, zv_pointer call) { sc->value = c_entry(call)(sc, sc->args); }

void op_c(zv_scheme *sc) {
  sc->args = sc->nil;
  call_fresh(sc, sc->code);
}

void op_c_s(zv_scheme *sc) {
  fresh_list<&zv_scheme::nil, Sym<InCar>>(sc);
  call_fresh(sc, sc->code);
}

void op_c_ss(zv_scheme *sc) {
  fresh_list<&zv_scheme::nil, Sym<InCar>, Sym<InCadr>>(sc);
  call_fresh(sc, sc->code);
}

void op_c_a(zv_scheme *sc) {
  fresh_list<&zv_scheme::nil, Fx<First>>(sc);
  if (operand_values_wait(sc) && apply_spliced(sc, sc->code, sc->args)) [[unlikely]]
    return;
  call_fresh(sc, sc->code);
}

void op_c_aa(zv_scheme *sc) {
  fresh_list<&zv_scheme::nil, Fx<First>, Fx<Second>>(sc);
  if (operand_values_wait(sc) && apply_spliced(sc, sc->code, sc->args)) [[unlikely]]
    return;
  call_fresh(sc, sc->code);
}

void op_c_na(zv_scheme *sc) {
  zv_pointer call = sc->code;
  zv_pointer lst = make_list(sc, arg_count(call), sc->nil);
  gc_protect_via_stack(sc, lst);
  fill_from_holders(sc, call, lst, fx_item);
  gc_unprotect_via_stack(sc);
  sc->args = lst;
  if (operand_values_wait(sc) && apply_spliced(sc, call, lst)) [[unlikely]]
    return;
  call_fresh(sc, call);
}

void op_c_p(zv_scheme *sc) { eval_after_frame<Then<OP_C_P_1>, NoWord, InCar>(sc); }

void op_c_p_1(zv_scheme *sc) {
  fresh_list<&zv_scheme::nil, Value>(sc);
  call_fresh(sc, sc->code);
}

void op_c_ap(zv_scheme *sc) { held_fx_after_frame<Then<OP_C_AP_1>>(sc); }

/* The first value is in args, where the list is made, so the last waits in
 * value: no instance of fresh_list. */
void op_c_ap_1(zv_scheme *sc) {
  sc->value = cons(sc, sc->value, sc->nil);
  sc->args = cons(sc, sc->args, sc->value);
  call_fresh(sc, sc->code);
}

void op_c_ap_mv(zv_scheme *sc) {
  clear_flag(sc->value, T_VALUES);
  op_safe_c_sp_mv(sc);
}

/* (read p): read's own entry on the port p names, lent a scratch list
 * (read keeps no list). A port to read from gets the reader's frames, which
 * the loop pops next. */
void op_read_s(zv_scheme *sc) {
  zv_pointer port = value_of(sc, cadr(sc->code));
  sc->value = g_read(sc, set_plist_1(sc, port));
}

/* ---- any C function on evaluated arguments ---- */

/* Gathers the values of the holders from h on, newest first in args. An
 * argument that needs the evaluator gets a frame of resume, which keeps the
 * call in its code word and the holders after that argument at the head of
 * args: true, code is that argument. False: args holds every value in order. */
static bool collect_np_args(zv_scheme *sc, zv_pointer h, opcode_t resume, bool first) {
  for (; is_pair(h); h = cdr(h)) {
    if (has_flag(h, T_HAS_FX) || gx_usable(h)) {
      sc->value = fx_call(sc, h);
      sc->args = cons(sc, sc->value, sc->args);
      continue;
    }
    if (first && !is_pair(cdr(h))) resume = OP_ANY_C_NP_2;
    sc->args = cons(sc, cdr(h), sc->args);
    push_stack(sc, resume, sc->args, sc->code);
    sc->code = car(h);
    return true;
  }
  sc->args = proper_list_reverse_in_place(sc, sc->args);
  return false;
}

/* The arguments gathered, in args, go to the call's function. */
static inline void call_np(zv_scheme *sc, zv_pointer call) {
  if (operand_values_wait(sc) && apply_spliced(sc, call, sc->args)) [[unlikely]]
    return;
  call_fresh(sc, call);
}

bool op_any_c_np(zv_scheme *sc) {
  sc->args = sc->nil;
  if (collect_np_args(sc, cdr(sc->code), OP_ANY_C_NP_1, true)) return true;
  call_np(sc, sc->code);
  return false;
}

/* The holders still to do (none in NP_2) wait at the head of args; the
 * argument's value takes their place. */
bool op_any_c_np_1(zv_scheme *sc) {
  zv_pointer h = car(sc->args);
  set_car(sc->args, sc->value);
  if (collect_np_args(sc, h, OP_ANY_C_NP_1, false)) return true;
  call_np(sc, sc->code);
  return false;
}

bool op_any_c_np_mv(zv_scheme *sc) {
  zv_pointer h = car(sc->args);
  sc->args = cdr(sc->args);
  if (is_multiple_value(sc->value))
    sc->args = revappend(sc, sc->value, sc->args);
  else
    sc->args = cons(sc, sc->value, sc->args);
  if (collect_np_args(sc, h, OP_ANY_C_NP_MV, false)) return true;
  if (operand_values_wait(sc)) [[unlikely]]
    sc->args = splice_operand_values(sc, sc->args);
  apply_generic(sc, sc->code, sc->args);
  return false;
}
