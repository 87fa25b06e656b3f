/* The checkers of quote, if, when, unless, and, or, lambda, lambda*, define,
 * define*, define-constant, with-let, let and set!: each validates its form
 * at the first evaluation, marks the names it binds as local, and stores in
 * the form its general operation. The checkers of forms that have
 * specialised operations then call their hook in the optimizer, which may
 * store one (store_op keeps the general operation while the chosen one's
 * optimizer family is off). */
#include <string.h>

#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/builtin_bodies.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/hooks.h"
#include "io/ports.h"
#include "io/printer.h"
#include "optimizer/families.h"

/* ---- raising errors ---- */


[[noreturn]] __attribute__((cold, noinline)) static void syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a) {
  // The control string comes first in the error's list and its directives take the objects after
  // it in order, so each overload suits messages with as many directives as it has objects: one
  // here, two and three in the next ones.
  raise_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, ctrl), a));
}
[[noreturn]] __attribute__((cold, noinline)) static void syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a,
                                                                      zv_pointer b) {
  raise_error(sc, sc->syntax_error_symbol, set_elist_3(sc, text(sc, ctrl), a, b));
}
[[noreturn]] __attribute__((cold, noinline)) static void syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a,
                                                                      zv_pointer b, zv_pointer c) {
  raise_error(sc, sc->syntax_error_symbol, set_elist_4(sc, text(sc, ctrl), a, b, c));
}

/* The parameter-list messages end in "(~S ~S ...)": car and cadr of form. */
[[noreturn]] __attribute__((cold, noinline)) static void parameter_error(zv_scheme *sc, const char *ctrl,
                                                                         zv_pointer form) {
  // Both car and cadr of form are read here, so a caller has to know that form has at least two
  // elements before it checks parameters. check_lambda, check_lambda_star and check_define all
  // test that first.
  syntax_error(sc, ctrl, car(form), cadr(form));
}
[[noreturn]] __attribute__((cold, noinline)) static void parameter_error(zv_scheme *sc, const char *ctrl, zv_pointer x,
                                                                         zv_pointer form) {
  syntax_error(sc, ctrl, x, car(form), cadr(form));
}

/* wrong-type-arg "~A: can't bind an immutable object: ~S". */
[[noreturn]] __attribute__((cold, noinline)) static void cant_bind_immutable(zv_scheme *sc, zv_pointer caller,
                                                                             zv_pointer x) {
  raise_error(sc, sc->wrong_type_arg_symbol, set_elist_3(sc, cant_bind_immutable_string, caller, x));
}

/* ---- the short forms in messages ---- */

/* obj's written text, cut to len characters (at a blank in the
 * second half when there is one) and ended by "...". */
static zv_pointer written_and_cut(zv_scheme *sc, zv_pointer obj, zv_int len) {
  // The written form is built in full and only then measured, so len limits what the message shows
  // and not the work of printing. A text of len characters or fewer goes back uncut and without
  // the dots.
  zv_pointer str = object_to_string(sc, obj, true);
  zv_int n = string_length(str);
  if (n <= len) return str;
  const char *s = string_value(str);
  zv_int cut = len;
  // With len 80 the scan runs from index 79 down to 40. A blank at 62 makes the cut 62 and the
  // result 65 characters long, dots included; with no blank in that range the cut stays at 80.
  for (zv_int i = len - 1; i >= len / 2; i--)
    if (s[i] == ' ') {
      cut = i;
      break;
    }
  char buf[1024];
  // The buffer bounds the result whatever len is: at most 1020 characters are copied and three
  // dots follow, 1023 in all. This matters to print_truncate, whose len grows with print_length,
  // while short_form stays far below it.
  if (cut > zv_int(sizeof(buf)) - 4) cut = zv_int(sizeof(buf)) - 4;
  memcpy(buf, s, size_t(cut));
  memcpy(buf + cut, "...", 3);
  return make_string_with_length(sc, buf, cut + 3);
}

/* The form as written, cut to 80 characters, for messages about big forms. */
static zv_pointer short_form(zv_scheme *sc, zv_pointer form) { return written_and_cut(sc, form, 80); }

/* ---- lambda and lambda* ---- */

bool symbol_is_in_arg_list(zv_pointer sym, zv_pointer list) {
  /* The list may be circular (a parameter list read with labels): the walk
   * stops once the fast pointer meets the slow one, every pair seen. */
  zv_pointer slow = list;
  // Each round looks at two pairs while slow moves one. An element matches as a bare name or as
  // the car of a (name default) pair, so lambda and lambda* lists can both be searched. When the
  // pairs run out the tail itself is compared, which finds the a after the dot in (a . a).
  for (zv_pointer x = list; is_pair(x);) {
    for (int i = 0; i < 2; i++) {
      if (car(x) == sym || (is_pair(car(x)) && caar(x) == sym)) return true;
      x = cdr(x);
      if (!is_pair(x)) return x == sym;
    }
    slow = cdr(slow);
    if (x == slow) return false;
  }
  // Reached with a list that is no pair from the start: a lone rest symbol, which may be sym
  // itself, or (), which matches no symbol.
  return list == sym;
}

// Checks a plain lambda parameter list and reports its shape through arity, which may be null when
// the caller needs no count, as in check_define. () gives 0, (a b) gives 2, a lone symbol -1, (a .
// r) -2 and (a b . r) -3: a negative count means there is a rest parameter.
void check_lambda_args(zv_scheme *sc, zv_pointer args, int32_t *arity, zv_pointer form) {
  if (!is_pair(args)) {
    if (is_null(args)) {
      if (arity) *arity = 0;
      return;
    }
    if (!is_symbol(args) || is_constant_symbol(sc, args))
      parameter_error(sc, "lambda parameter is a constant: (~S ~S ...)", form);
    mark_symbol_local(sc, args);
    if (arity) *arity = -1;
    return;
  }
  int32_t n = 0;
  zv_pointer x = args;
  // The walk ends on a circular list too: a parameter inside the circle is found again in the cdr
  // of its own pair, so the duplicate test below raises before the walk can go round.
  for (; is_pair(x); x = cdr(x), n++) {
    zv_pointer p = car(x);
    if (is_symbol(p)) {
      if (is_constant_symbol(sc, p)) parameter_error(sc, "lambda parameter ~S is a constant: (~S ~S ...)", p, form);
    } else if (is_pair(p))
      parameter_error(sc, "lambda parameter ~S is a pair (perhaps use lambda*?): (~S ~S ...)", p, form);
    else
      parameter_error(sc, "lambda parameter ~S is a constant: (~S ~S ...)", p, form);
    // Only the rest of the list is searched, since earlier parameters were already compared with
    // this one when their own turn came. The search covers the symbol after a dot, so the rest
    // parameter needs no duplicate test of its own after the loop.
    if (symbol_is_in_arg_list(p, cdr(x)))
      parameter_error(sc, "lambda parameter ~S is used twice in the parameter list, (~S ~S ...)", p, form);
    mark_symbol_local(sc, p);
  }
  if (is_null(x)) {
    if (arity) *arity = n;
    return;
  }
  if (!is_symbol(x) || is_constant_symbol(sc, x))
    parameter_error(sc, "lambda :rest parameter ~S is a constant in (~S ~S ...)", x, form);
  // One is added to the count before it is negated so that a list with required parameters before
  // the dot stays distinct from a lone rest symbol: (a . r) has n = 1 and yields -2.
  if (arity) *arity = -(n + 1);
}

// Checks a lambda* or define* parameter list and may edit it in place, since a final
// :allow-other-keys is turned into a flag. body may be null; when given, its first pair can
// receive T_NO_DEFAULTS. The list returned is args itself, which callers store back in the form.
zv_pointer check_lambda_star_args(zv_scheme *sc, zv_pointer args, zv_pointer body, zv_pointer form) {
  if (!is_pair(args)) {
    if (is_null(args)) return args;
    if (!is_symbol(args) || is_constant_symbol(sc, args))
      parameter_error(sc, "lambda* parameter is a constant: (~S ~S ...)", form);
    mark_symbol_local(sc, args);
    return args;
  }
  bool has_defaults = false;
  zv_pointer prev = nullptr, x = args;
  for (; is_pair(x); prev = x, x = cdr(x)) {
    zv_pointer p = car(x);
    if (is_pair(p)) { /* (name default) */
      zv_pointer name = car(p);
      if (!is_symbol(name) || is_constant_symbol(sc, name))
        parameter_error(sc, "lambda* parameter ~S is a constant: (~S ~S ...)", name, form);
      if (symbol_is_in_arg_list(name, cdr(x)))
        parameter_error(sc, "lambda* parameter ~S occurs twice in the argument list: (~S ~S ...)", name, form);
      // What follows the name must be exactly one value: (a) has none, (a . 1) is dotted and (a 1
      // 2) has too many. The tests go in this order because cadr and cddr may be read only once
      // cdr is known to be a pair.
      if (!is_pair(cdr(p))) {
        if (is_null(cdr(p))) parameter_error(sc, "lambda* parameter ~S default value missing in (~S ~S ...)", p, form);
        parameter_error(sc, "lambda* parameter ~S is a dotted pair in (~S ~S ...)", p, form);
      }
      // Only a pair as default is measured, and a negative length means that it ends in a dot, as
      // in (a (f . x)). Constants and symbols pass as they are.
      if (is_pair(cadr(p)) && zv_list_length(sc, cadr(p)) < 0)
        parameter_error(sc, "lambda* parameter ~S default value is not a proper list in (~S ~S ...)", p, form);
      if (!is_null(cddr(p)))
        parameter_error(sc, "lambda* parameter ~S has multiple default values in (~S ~S ...)", p, form);
      has_defaults = true;
      mark_symbol_local(sc, name);
    } else if (p == sc->rest_keyword) {
      if (!is_pair(cdr(x))) parameter_error(sc, "lambda* :rest parameter missing in (~S ~S ...)", form);
      zv_pointer name = cadr(x);
      if (is_pair(name))
        parameter_error(sc, "lambda* :rest parameter can't have a default value: ~S in (~S ~S ...)", x, form);
      if (!is_symbol(name)) parameter_error(sc, "lambda* :rest parameter is not a symbol: ~S in (~S ~S ...)", x, form);
      if (is_constant_symbol(sc, name))
        raise_error(
            sc, sc->wrong_type_arg_symbol,
            set_elist_4(sc, text(sc, "lambda*: ~S is immutable, so it can't be the :rest parameter name: (~S ~S ...)"),
                        name, car(form), cadr(form)));
      // A :rest counts as a default here, so a list that has one does not lead to T_NO_DEFAULTS on
      // the body.
      has_defaults = true;
      mark_symbol_local(sc, name); /* the walk meets the name next as a plain element */
    } else if (p == sc->allow_other_keys_keyword) {
      if (!is_null(cdr(x))) parameter_error(sc, ":allow-other-keys should be the last parameter: (~S ~S ...)", form);
      // This test also guards the set_cdr below: past it x is not the first pair, so prev has been
      // set.
      if (x == args) parameter_error(sc, ":allow-other-keys can't be the only parameter: (~S ~S ...)", form);
      // The keyword leaves the list and the list's first pair remembers it: (a b
      // :allow-other-keys) becomes (a b) with the flag on the pair that holds a. Code that later
      // replaces that first pair would lose the flag.
      set_flag(args, T_ALLOW_OTHER_KEYS);
      set_cdr(prev, sc->nil);
      // The break skips the loop's own step, so x is set to () by hand; the code after the loop
      // then treats the shortened list as a proper one.
      x = sc->nil;
      break;
    } else if (!is_symbol(p) || is_constant_symbol(sc, p)) {
      parameter_error(sc, "lambda* parameter ~S is a constant: (~S ~S ...)", p, form);
    } else {
      if (symbol_is_in_arg_list(p, cdr(x)))
        parameter_error(sc, "lambda* parameter ~S is used twice in the parameter list: (~S ~S ...)", p, form);
      if (!is_keyword(p)) mark_symbol_local(sc, p);
    }
  }
  if (is_null(x)) {
    // The flag goes on only when the list is proper and had neither a (name default) pair nor
    // :rest. A dotted list such as (a . r) takes the other branch and leaves body unmarked.
    if (body && is_pair(body) && !has_defaults) set_flag(body, T_NO_DEFAULTS);
  } else {
    if (!is_symbol(x) || is_constant_symbol(sc, x))
      parameter_error(sc, "lambda* :rest parameter ~S is a constant, (~S ~S ...)", x, form);
    mark_symbol_local(sc, x);
  }
  return args;
}

/* Is the op of the frame `frames_down` below the top op? (0: the top frame) */
static bool frame_op_is(zv_scheme *sc, int frames_down, opcode_t op) {
  // The op is the last word of a frame, so the top frame's is stack_end[-1] and each frame further
  // down lies FRAME_WORDS lower. The depth test keeps the read from going below the start of the
  // stack.
  if (stack_depth(sc) < FRAME_WORDS * (frames_down + 1)) return false;
  return word_to_op(sc->stack_end[-1 - FRAME_WORDS * frames_down]) == op;
}

/* The lambda is the value of a definition (or an argument of dilambda in
 * one): its body is optimized as a named function's. */
static bool lambda_is_defined(zv_scheme *sc) {
  // For (define f (lambda ...)) the define frame is directly on top. For (define f (dilambda
  // (lambda ...) ...)) a frame of the call lies over it, so the define is looked for one frame
  // down and the function waiting on the op stack must be the global value of dilambda. An empty
  // op stack is ruled out before its top is read.
  if (frame_op_is(sc, 0, OP_DEFINE1)) return true;
  if (!frame_op_is(sc, 1, OP_DEFINE1) || sc->op_stack_now <= sc->op_stack || !sc->dilambda_symbol) return false;
  zv_pointer slot = global_slot(sc->dilambda_symbol);
  return is_slot(slot) && sc->op_stack_now[-1] == slot_value(slot);
}

/* ---- function bodies ----
 * A body that ends in a dot would lose its tail, so the forms that make a
 * function refuse it before the body is optimized: a named function's (the
 * value of a definition) with the kind of lambda and the form being
 * evaluated, any other with the body itself. A circular body is let through,
 * as the optimizer lets it through. */

static inline bool is_dotted_body(zv_scheme *sc, zv_pointer body) { return zv_list_length(sc, body) < 0; }

static void check_named_function_body(zv_scheme *sc, bool unstarred, zv_pointer body) {
  if (is_dotted_body(sc, body))
    syntax_error(sc, "~A: function body messed up, ~A", unstarred ? sc->lambda_symbol : sc->lambda_star_symbol,
                 sc->code);
}

static void check_function_body(zv_scheme *sc, zv_pointer body) {
  if (is_dotted_body(sc, body)) syntax_error(sc, "stray dot in function body: ~S", body);
}

/* The call-site optimizer's pass over a lambda body that is not rated,
 * with these parameters and hop 0; a result it cannot use is cleared. */
static void optimize_body(zv_scheme *sc, zv_pointer args, zv_pointer body) {
  if (optimize_plain_body(sc, args, body, 0)) clear_walk_optimizations(sc, body);
}

// Validates a lambda form, has its body optimized and returns the arity. A true opt asks for the
// treatment of a named function even when the stack shows no definition. The op is stored only
// after every check has passed, so a form that raises keeps the op it had. sc->code is not
// changed, unlike in check_lambda_star.
int32_t check_lambda(zv_scheme *sc, zv_pointer form, bool opt) {
  // This comes before the structural checks because the optimizer walks the body afterwards. It
  // costs a walk over the whole form, and it is made only when safety is above 0.
  if (sc->safety > 0 && tree_is_cyclic(sc, form))
    raise_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, text(sc, "lambda: body is cyclic: ~S"), form));
  zv_pointer code = cdr(form);
  if (!is_pair(code)) syntax_error(sc, "lambda: no arguments? ~A", form);
  if (!is_pair(cdr(code))) syntax_error(sc, "lambda: no body? ~A", form);
  int32_t arity = 0;
  check_lambda_args(sc, car(code), &arity, form);
  if (opt || lambda_is_defined(sc)) {
    check_named_function_body(sc, true, cdr(code));
    optimize_lambda(sc, true, sc->unused, car(code), cdr(code));
  } else {
    check_function_body(sc, cdr(code));
    optimize_body(sc, car(code), cdr(code));
  }
  set_syntactic_pair(form, OP_LAMBDA_UNCHECKED);
  // The count kept with the form differs from the one check_lambda_args gives: (a . r) goes from
  // -2 to -1 and (a b . r) from -3 to -2, so the value is minus the number of required parameters.
  // A lone symbol stays at -1 and therefore shares its value with (a . r).
  if (arity < -1) arity++;
  // The pair that holds the parameter list carries the arity in o3 from here on, and its line
  // number flag is taken off together with that. The caller gets the same number as the return
  // value.
  code->object.cons.o3.n = arity;
  clear_flag(code, T_LINE_NUMBER);
  return arity;
}

// Works on sc->code, the whole form, and on success leaves the (parameters . body) part there for
// the operation that follows. An error raised on the way leaves sc->code as the whole form, which
// check_named_function_body shows in its message.
void check_lambda_star(zv_scheme *sc) {
  zv_pointer form = sc->code;
  if (sc->safety > 0 && tree_is_cyclic(sc, form))
    raise_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, text(sc, "lambda*: body is cyclic: ~S"), form));
  if (!is_pair(cdr(form)) || !is_pair(cddr(form))) syntax_error(sc, "lambda*: no arguments or no body? ~A", form);
  zv_pointer code = cdr(form);
  // No body is passed, so the list check does not mark this body with T_NO_DEFAULTS; check_define
  // does pass it for the lambda* forms it handles.
  set_car(code, check_lambda_star_args(sc, car(code), nullptr, form));
  // The pass for named functions is narrower here than in check_lambda: it needs safety 0 or below
  // and the define frame on top, and dilambda is not considered. In all other cases the body gets
  // the plain pass.
  if (sc->safety <= 0 && frame_op_is(sc, 0, OP_DEFINE1)) {
    check_named_function_body(sc, false, cdr(code));
    optimize_lambda(sc, false, sc->unused, car(code), cdr(code));
  } else {
    check_function_body(sc, cdr(code));
    optimize_body(sc, car(code), cdr(code));
  }
  set_syntactic_pair(form, OP_LAMBDA_STAR_UNCHECKED);
  sc->code = code;
}

/* ---- define, define*, define-constant ---- */

zv_pointer define1_caller(zv_scheme *sc) {
  // Both define* ops are tested because check_define changes cur_op to the unchecked one before it
  // validates the form. Any op not named here is reported as define.
  if (sc->cur_op == OP_DEFINE_STAR_UNCHECKED || sc->cur_op == OP_DEFINE_STAR) return sc->define_star_symbol;
  if (sc->cur_op == OP_DEFINE_CONSTANT) return sc->define_constant_symbol;
  return sc->define_symbol;
}

/* A big form is shown cut down in "more than one value?" messages. */
static zv_pointer print_truncate(zv_scheme *sc, zv_pointer form) {
  // The two limits use different units: the size of the tree is compared with print_length, and
  // the text is then cut to ten characters for each unit. A print_length of 12 lets a tree of size
  // 12 through whole and cuts the text of a larger one to about 120 characters.
  if (tree_len(sc, form) > sc->print_length) return written_and_cut(sc, form, 10 * sc->print_length);
  return form;
}

/* Defining a syntax keyword is allowed; at safety 1 or more it is reported. */
static void define_syntactic_name(zv_scheme *sc, zv_pointer name, zv_pointer form) {
  // Names that are not syntactic return here at once, so the marking at the end applies to
  // redefined keywords only, at whatever safety level.
  if (!has_flag(name, T_SYNTACTIC)) return;
  if (sc->safety > 0) {
    zv_pointer text_form = short_form(sc, form);
    zv_pointer text_name = symbol_name_cell(name);
    zv_warn(sc, 256, "%.*s: syntactic keywords tend to behave badly if redefined: %.*s\n",
            int(string_length(text_name)), string_value(text_name), int(string_length(text_form)),
            string_value(text_form));
  }
  mark_symbol_local(sc, name);
}

// Handles three forms through cur_op: define, define*, and define-constant for any other op. Both
// shapes, (define name value) and (define (name . parameters) body ...), end in the same steps:
// parameters checked, body checked for a dot, then optimize_lambda with the name. The name shape
// does this only when its value is written as a lambda. The op is stored last, once nothing more
// can be refused.
void check_define(zv_scheme *sc) {
  zv_pointer form = sc->code;
  opcode_t op = sc->cur_op;
  zv_pointer caller = (op == OP_DEFINE_STAR) ? sc->define_star_symbol
                      : (op == OP_DEFINE)    ? sc->define_symbol
                                             : sc->define_constant_symbol;
  if (op == OP_DEFINE_STAR) sc->cur_op = OP_DEFINE_STAR_UNCHECKED;

  if (!is_pair(cdr(form))) syntax_error(sc, "~A: nothing to define? ~A", caller, form);
  if (!is_pair(cddr(form))) {
    if (is_null(cddr(form))) syntax_error(sc, "~A: no value? ~A", caller, form);
    syntax_error(sc, "~A: stray dot? ~A", caller, form);
  }
  zv_pointer second = cadr(form);
  bool function_shape = is_pair(second);
  if (!function_shape) {
    // cdddr may be read because cddr was found to be a pair above. This limit to one value holds
    // for the name shape only; in the function shape the further elements are the body.
    if (!is_null(cdddr(form))) syntax_error(sc, "~A: more than one value? ~A", caller, print_truncate(sc, form));
    if (op == OP_DEFINE_STAR) syntax_error(sc, "define* is restricted to functions: ~S", form);
    if (!is_symbol(second))
      syntax_error(sc, "~A: can't define ~W (~A); it should be a symbol", caller, second,
                   prepackaged_type_name(sc, second));
    if (is_keyword(second)) syntax_error(sc, "~A ~A: keywords are constants", caller, second);
    define_syntactic_name(sc, second, form);
    // A value written as a lambda is checked and optimized here already, since this is where its
    // name is known. The id test limits this to a lambda or lambda* symbol whose id is 0; other
    // values are left to their own evaluation.
    zv_pointer x = caddr(form);
    if (is_pair(x) && (car(x) == sc->lambda_symbol || car(x) == sc->lambda_star_symbol) && symbol_id(car(x)) == 0) {
      if (!is_pair(cdr(x))) syntax_error(sc, "~A: stray dot? ~A", caller, form);
      if (!is_pair(cddr(x))) syntax_error(sc, "~A: no body: ~A", caller, form);
      bool plain = (car(x) == sc->lambda_symbol);
      if (plain)
        check_lambda_args(sc, cadr(x), nullptr, x);
      else
        set_car(cdr(x), check_lambda_star_args(sc, cadr(x), cddr(x), x));
      check_named_function_body(sc, plain, cddr(x));
      optimize_lambda(sc, plain, second, cadr(x), cddr(x));
    }
  } else {
    // The name has to be a symbol, so a nested head such as (define ((f a) b) ...) is refused: its
    // car is the pair (f a). The parameters are cdr(second), which for (define (f . r) ...) is the
    // bare symbol r and passes as a rest parameter.
    zv_pointer name = car(second);
    if (!is_symbol(name))
      syntax_error(sc, "~A: can't define ~S, ~A (should be a symbol)", caller, name, prepackaged_type_name(sc, name));
    define_syntactic_name(sc, name, form);
    if (op == OP_DEFINE_STAR)
      set_cdr(second, check_lambda_star_args(sc, cdr(second), cddr(form), form));
    else
      check_lambda_args(sc, cdr(second), nullptr, form);
    check_named_function_body(sc, op != OP_DEFINE_STAR, cddr(form));
    optimize_lambda(sc, op != OP_DEFINE_STAR, name, cdr(second), cddr(form));
  }

  opcode_t chosen;
  // The function op is chosen only for the (name . parameters) shape and only when the name
  // carries neither a setter nor the possibly-constant flag. A plain define of any other kind gets
  // the general op.
  if (op == OP_DEFINE)
    chosen = (function_shape && !has_flag(car(second), T_HAS_SETTER | T_POSSIBLY_CONSTANT)) ? OP_DEFINE_FUNCHECKED
                                                                                            : OP_DEFINE_UNCHECKED;
  else if (op == OP_DEFINE_STAR)
    chosen = OP_DEFINE_STAR_UNCHECKED;
  else
    chosen = OP_DEFINE_CONSTANT_UNCHECKED;
  store_op(form, chosen, OP_DEFINE_UNCHECKED);
}

/* ---- with-let ---- */

void check_with_let(zv_scheme *sc) {
  // The environment expression decides the op. A symbol, as in (with-let e ...), takes
  // OP_WITH_LET_S whatever the body is. (with-let (unlet) x) takes OP_WITH_UNLET_S, but only if
  // unlet has no arguments and the body is a single symbol. Everything else keeps the general op.
  zv_pointer form = sc->code, tail = cdr(form);
  if (!is_pair(tail)) syntax_error(sc, "with-let takes an environment argument: ~A", form);
  zv_pointer body = cdr(tail);
  if (!is_pair(body)) syntax_error(sc, "with-let body is messed up: ~A", form);
  if (!zv_is_proper_list(sc, body)) syntax_error(sc, "stray dot in with-let body: ~S", form);
  zv_pointer e = car(tail);
  opcode_t op = OP_WITH_LET_UNCHECKED;
  if (is_symbol(e))
    op = OP_WITH_LET_S;
  else if (is_pair(e) && car(e) == sc->unlet_symbol && is_null(cdr(e)) && is_symbol(car(body)) && is_null(cdr(body)))
    op = OP_WITH_UNLET_S;
  store_op(form, op, OP_WITH_LET_UNCHECKED);
}

/* ---- let and named let ---- */

/* The operation of a named let of n bindings; returns the tail. */
static zv_pointer check_named_let(zv_scheme *sc, zv_int n) {
  // check_let has validated the form by now, so the accessors here and the caar of each binding
  // below need no tests. The number of bindings is kept in the tail's first pair.
  zv_pointer form = sc->code, tail = cdr(form), name = car(tail), bindings = cadr(tail), body = cddr(tail);
  tail->object.cons.o2.n = n;
  if (n == 0) {
    set_opt1(form, body);
    optimize_lambda(sc, true, name, sc->nil, body);
    store_op(form, OP_NAMED_LET_NO_VARS, OP_NAMED_LET_NO_VARS);
    return tail;
  }
  /* The parameter names, in a reusable list kept in args while the body is optimized. */
  zv_pointer params = safe_list_if_possible(sc, n);
  // For (let loop ((i 0) (j 1)) ...) the list becomes (i j). It is reusable, so it may be released
  // only after optimize_lambda has finished with it, and args is reset then so that it no longer
  // points to a list another user may fill.
  sc->args = params;
  zv_pointer p = params;
  for (zv_pointer x = bindings; is_pair(x); x = cdr(x), p = cdr(p)) set_car(p, caar(x));
  store_op(form, OP_NAMED_LET, OP_NAMED_LET);
  let_choice(sc, form, OP_NAMED_LET, n);
  optimize_lambda(sc, true, name, params, body);
  release_safe_list(sc, params);
  sc->args = sc->nil;
  return tail;
}

// Validates both let shapes and returns the tail, the form without its let. For a named let the
// tail starts with the name, so the caller must expect either a symbol or a binding list in its
// car.
zv_pointer check_let(zv_scheme *sc) {
  zv_pointer form = sc->code, tail = cdr(form);
  if (!is_pair(tail)) {
    if (is_null(tail)) syntax_error(sc, "let has no variables or body: ~A", form);
    syntax_error(sc, "let form is an improper list? ~A", form);
  }
  if (!is_pair(cdr(tail))) syntax_error(sc, "let has no body: ~A", form);
  zv_pointer second = car(tail);
  // The first element may be a binding list, () or a name. A keyword is a symbol too but can't
  // name the loop, so it is refused here and not taken for a named let.
  if (!is_pair(second) && !is_null(second) && !(is_symbol(second) && !is_keyword(second)))
    syntax_error(sc, "let variable list is messed up or missing: ~A", form);
  bool named = is_symbol(second);
  zv_pointer bindings = second;
  if (named) {
    bindings = cadr(tail);
    if (!is_pair(bindings) && !is_null(bindings)) syntax_error(sc, "let variable list is messed up: ~A", form);
    if (is_null(cddr(tail))) syntax_error(sc, "named let has no body: ~A", form);
    if (!is_pair(cddr(tail))) syntax_error(sc, "named let stray dot? ~A", form);
    // The name is tested and marked but not put into the symbol set used for duplicates, so a
    // binding may have the same name as the loop, as in (let x ((x 1)) ...).
    if (is_constant_symbol(sc, second)) cant_bind_immutable(sc, sc->let_symbol, form);
    mark_symbol_local(sc, second);
  }

  /* A name met twice is a duplicate; a circular binding list meets one. */
  clear_symbol_list(sc);
  // n counts the bindings and later selects the operation. The symbol set belongs to the whole
  // interpreter, so nothing called in this loop may clear or extend it, or the duplicate test
  // would miss names or report wrong ones.
  zv_int n = 0;
  zv_pointer x = bindings;
  for (; is_pair(x); x = cdr(x), n++) {
    zv_pointer b = car(x);
    // Each binding must be (name value). Here x as a bare element and (x) are refused for lack of
    // a value; the next tests refuse (x . 1), (x 1 2) and (x 1 . 2). The messages show the binding
    // list from the bad element onward.
    if (!is_pair(b) || is_null(cdr(b)))
      syntax_error(sc, "let variable declaration, but no value?: ~A in ~A", x, short_form(sc, form));
    if (!is_pair(cdr(b)))
      syntax_error(sc, "let variable declaration, ~A, is not a proper list in ~A", x, short_form(sc, form));
    if (!is_null(cddr(b))) {
      if (is_pair(cddr(b)))
        syntax_error(sc, "let variable declaration, ~A, has more than one value in ~A", x, short_form(sc, form));
      syntax_error(sc, "let variable declaration, ~A, is not a proper list in ~A", x, short_form(sc, form));
    }
    zv_pointer var = car(b);
    if (!is_symbol(var)) syntax_error(sc, "bad variable ~S in let (it is not a symbol) in ~A", b, short_form(sc, form));
    if (is_constant_symbol(sc, var)) cant_bind_immutable(sc, sc->let_symbol, x);
    if (symbol_is_in_list(sc, var)) syntax_error(sc, "duplicate identifier in let: ~S in ~S", var, form);
    add_symbol_to_list(sc, var);
    mark_symbol_local(sc, var);
  }
  if (!is_null(x)) syntax_error(sc, "let variable list improper?: ~A", form);
  // For a named let cdr(tail) starts at the binding list, so the same test covers the body behind
  // it.
  if (!zv_is_proper_list(sc, cdr(tail))) syntax_error(sc, "stray dot in let body: ~S", cdr(tail));

  if (named) return check_named_let(sc, n);

  if (n == 0) {
    // (let () ...) has no values to evaluate, so it gets its op directly and let_choice is not
    // asked. With bindings the general op is stored first, which leaves a valid op in the form if
    // let_choice picks nothing.
    store_op(form, OP_LET_NO_VARS, OP_LET_UNCHECKED);
    return tail;
  }
  store_op(form, OP_LET_UNCHECKED, OP_LET_UNCHECKED);
  let_choice(sc, form, OP_LET_UNCHECKED, n);
  return tail;
}

/* ---- quote, if, when, unless, and, or ---- */

zv_pointer check_quote(zv_scheme *sc, zv_pointer form) {
  // Exactly one argument is accepted: (quote) has too few, (quote . a) a stray dot and (quote a b)
  // too many. The datum itself is returned, so the caller has the value without running the stored
  // op.
  if (!is_pair(cdr(form))) {
    if (is_null(cdr(form))) syntax_error(sc, "quote: not enough arguments: ~A", form);
    syntax_error(sc, "quote: stray dot?: ~A", form);
  }
  if (!is_null(cddr(form))) syntax_error(sc, "quote: too many arguments ~A", form);
  set_syntactic_pair(form, OP_QUOTE_UNCHECKED);
  return cadr(form);
}

// True means that the form is finished and its result is in sc->value: (and) gives #t and (or)
// gives #f. No op is stored in that case, so the empty form comes through here at each evaluation.
// False means that the op is stored and the clauses are still to be evaluated.
static bool check_and_or(zv_scheme *sc, zv_pointer form, bool is_and) {
  zv_pointer clauses = cdr(form);
  if (is_null(clauses)) {
    sc->value = is_and ? sc->T : sc->F;
    return true;
  }
  /* Tested before the walk so that a circular clause list cannot hang it. */
  if (!zv_is_proper_list(sc, clauses)) syntax_error(sc, is_and ? "and: stray dot?: ~A" : "or: stray dot?: ~A", form);
  opcode_t general = is_and ? OP_AND_P : OP_OR_P;
  store_op(form, general, general);
  and_or_choice(sc, form, general);
  return false;
}

bool check_and(zv_scheme *sc, zv_pointer form) { return check_and_or(sc, form, true); }
bool check_or(zv_scheme *sc, zv_pointer form) { return check_and_or(sc, form, false); }

zv_pointer check_if(zv_scheme *sc, zv_pointer form) {
  zv_pointer code = cdr(form);
  if (!is_pair(code)) syntax_error(sc, "(if): if needs at least 2 expressions: ~A", form);
  if (!is_pair(cdr(code))) {
    if (is_null(cdr(code))) syntax_error(sc, "~S: if needs another clause", form);
    syntax_error(sc, "~S: stray dot?", form);
  }
  // rest is what follows the true branch: () for (if a b) and (c) for (if a b c), both accepted.
  // (if a b c d) has a second element in rest, and (if a b . c) makes rest a symbol; both raise
  // before the op is stored.
  zv_pointer rest = cddr(code);
  if (is_pair(rest)) {
    if (!is_null(cdr(rest))) syntax_error(sc, "too many clauses for if: ~A", form);
  } else if (!is_null(rest))
    syntax_error(sc, "if: ~A has improper list?", form);
  set_syntactic_pair(form, OP_IF_UNCHECKED);
  if_choice(sc, form, OP_IF_UNCHECKED);
  return code;
}

static void check_when_unless(zv_scheme *sc, bool is_when) {
  zv_pointer form = sc->code, code = cdr(form);
  if (!is_pair(code))
    syntax_error(sc, is_when ? "when has no expression or body:  ~A" : "unless has no expression or body:  ~A", form);
  // A test without a body, as in (when a), is an error. Once the body is known to start with a
  // pair, only what follows its first expression can still hold a stray dot.
  if (!is_pair(cdr(code))) syntax_error(sc, is_when ? "when has no body?:  ~A" : "unless has no body?:  ~A", form);
  if (!zv_is_proper_list(sc, cddr(code)))
    syntax_error(sc, is_when ? "when: stray dot? ~A" : "unless: stray dot? ~A", form);
  opcode_t general = is_when ? OP_WHEN_P : OP_UNLESS_P;
  set_syntactic_pair(form, general);
  when_unless_choice(sc, form, general);
}

void check_when(zv_scheme *sc) { check_when_unless(sc, true); }
void check_unless(zv_scheme *sc) { check_when_unless(sc, false); }

/* ---- set! ---- */

void check_set(zv_scheme *sc) {
  zv_pointer form = sc->code, args = cdr(form);
  if (!is_pair(args) || !is_pair(cdr(args))) {
    // bad is the place where the list ended too early. For (set!) and (set! x) it is (), which
    // means a missing argument; for (set! x . 3) it is 3, which means a stray dot.
    zv_pointer bad = is_pair(args) ? cdr(args) : args;
    if (is_null(bad)) syntax_error(sc, "set!: not enough arguments: ~A", form);
    syntax_error(sc, "set!: stray dot? ~A", form);
  }
  if (!is_null(cddr(args))) syntax_error(sc, "~A: too many arguments to set!", form);
  zv_pointer target = car(args);
  if (is_pair(target)) {
    // This catches a target such as ((f a) . b) and shows the whole form; the test after it
    // refuses any other improper target and shows the target alone.
    if (is_pair(car(target)) && !is_pair(cdr(target)) && !is_null(cdr(target)))
      syntax_error(sc, "improper list of arguments to set!: ~A", form);
    if (!zv_is_proper_list(sc, target)) syntax_error(sc, "set! target is an improper list: (set! ~A ...)", target);
    /* (set! (h i) v) with an index that is no form: h must be bound now */
    if (is_symbol(car(target)) && is_pair(cdr(target)) && is_null(cddr(target)) && !is_pair(cadr(target)))
      lookup_checked(sc, car(target));
    // A pair as target, as in (set! (v 0) 1), starts from OP_SET_UNCHECKED, while a symbol reaches
    // the end of the function and starts from OP_SET_NORMAL. set_choice is told which of the two
    // it may replace.
    store_op(form, OP_SET_UNCHECKED, OP_SET_UNCHECKED);
    set_choice(sc, form, OP_SET_UNCHECKED);
    return;
  }
  if (!is_symbol(target)) syntax_error(sc, "set! can't change ~S, ~S", target, form);
  // Keywords count as constants, so they are told apart inside this branch to get a message of
  // their own. Both cases raise, and a symbol that can't be changed never gets a set! op stored.
  if (is_constant_symbol(sc, target)) {
    if (is_keyword(target)) syntax_error(sc, "set!: can't change keyword's value: ~S in ~S", target, form);
    syntax_error(sc, "set!: can't alter constant's value: ~S in ~S", target, form);
  }
  store_op(form, OP_SET_NORMAL, OP_SET_NORMAL);
  set_choice(sc, form, OP_SET_NORMAL);
}
