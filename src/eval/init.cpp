/* Interpreter start-up: the process-wide tables once, then a new record with
 * its constants, heap, stacks, symbols, rootlet and ports, the syntax forms
 * and the built-in table; and zv_free, which releases all of it again. */
#include "eval/init.h"

#include <locale.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "core/gc.h"
#include "core/init_bare.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/equal.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "eval/builtin_bodies.h"
#include "eval/builtins.h"
#include "eval/c_functions.h"
#include "eval/docs.h"
#include "eval/error.h"
#include "eval/forms.h"
#include "eval/profile.h"
#include "eval/settings_let.h"
#include "io/autoload.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/printer.h"
#include "io/read.h"
#include "io/tokens.h"
#include "optimizer/hooks.h"

/* ---- definitions written in Scheme, evaluated at start-up in this order ---- */

static const char *const startup_scheme_source[] = {
    "(define make-polar"
    "  (let ((+signature+ '(number? real? real?)))"
    "    (lambda (mag ang)"
    "      (if (and (real? mag) (real? ang))"
    "          (complex (* mag (cos ang)) (* mag (sin ang)))"
    "          (error 'wrong-type-arg \"make-polar arguments should be real\")))))",

    "(define (call-with-values producer consumer) (apply consumer (list (producer))))",

    "(define-macro (multiple-value-bind vars expression . body)"
    "  (list (cons 'lambda (cons vars body)) expression))",

    "(define-macro (cond-expand . clauses)"
    "  (letrec ((traverse (lambda (tree)"
    "                       (if (pair? tree)"
    "                           (cons (traverse (car tree))"
    "                                 (case (cdr tree) ((())) (else => traverse)))"
    "                           (if (memq tree '(and or not else))"
    "                               tree"
    "                               (and (symbol? tree) (provided? tree)))))))"
    "    (cons 'cond"
    "          (map (lambda (clause)"
    "                 (if (pair? clause)"
    "                     (cons (traverse (car clause))"
    "                           (case (cdr clause) ((()) '(#f)) (else)))"
    "                     (error 'read-error \"cond-expand: bad clause\")))"
    "               clauses))))",

    "(define-expansion (reader-cond . clauses)"
    "  (call-with-exit"
    "    (lambda (return)"
    "      (for-each"
    "        (lambda (clause)"
    "          (let ((val (eval (car clause))))"
    "            (when val"
    "              (return (cond ((null? (cdr clause)) val)"
    "                            ((eq? (cadr clause) '=>) ((eval (caddr clause)) val))"
    "                            ((null? (cddr clause)) (cadr clause))"
    "                            (else (apply values (map quote (cdr clause)))))))))"
    "        clauses)"
    "      (values))))",

    "(define make-hook"
    "  (let ((+documentation+ \"(make-hook . pars) returns a new hook (a function) that passes the parameters to "
    "its function list.\"))"
    "    (lambda hook-args"
    "      (let ((body ()))"
    "        (apply lambda* hook-args"
    "               (copy '(let ((result #<unspecified>))"
    "                        (let ((hook (curlet)))"
    "                          (for-each (lambda (hook-function) (hook-function hook)) body)"
    "                          result))"
    "                     :readable)"
    "               ())))))",

    "(define hook-functions"
    "  (let ((+signature+ '(#t procedure?))"
    "        (+documentation+ \"(hook-functions hook) gets or sets the list of functions associated with the "
    "hook\"))"
    "    (dilambda"
    "      (lambda (hook)"
    "        (when (or (not (procedure? hook)) (continuation? hook) (goto? hook))"
    "          (error 'wrong-type-arg \"hook-functions hook must be a procedure created by make-hook: ~S\" hook))"
    "        ((funclet hook) 'body))"
    "      (lambda (hook lst)"
    "        (when (or (not (procedure? hook)) (continuation? hook) (goto? hook))"
    "          (error 'wrong-type-arg \"hook-functions hook must be a procedure created by make-hook: ~S\" hook))"
    "        (if (do ((p lst (cdr p)))"
    "                ((not (and (pair? p) (procedure? (car p)) (aritable? (car p) 1))) (null? p)))"
    "            (set! ((funclet hook) 'body) lst)"
    "            (error 'wrong-type-arg \"hook-functions must be a list of functions, each accepting one argument: "
    "~S\" lst))))))",
};
// Adjacent string literals join in C++, so a comma lost between two definitions would merge them
// into one entry without any complaint from the compiler. The count catches that at build time.
// Change the seven together with the table.
static_assert(sizeof(startup_scheme_source) / sizeof(startup_scheme_source[0]) == 7, "seven definitions");

/* The hooks, in the order they are made; the last is kept in the record only. */
namespace {
// One start-up hook. The pointer to member lets a single loop fill a different record field for
// each row. A row with a null name has no Scheme variable, so its doc is not used either.
struct hook_row {
  zv_pointer zv_scheme::*field;
  const char *maker; /* the make-hook call */
  const char *name;  /* null: not bound */
  const char *doc;
};
// The maker texts are evaluated as Scheme code, so the quoted symbols in them become the parameter
// names that hook functions read, as in (hook 'name) for the load hook.
const hook_row startup_hooks[] = {
    {&zv_scheme::unbound_variable_hook, "(make-hook 'variable)", "*unbound-variable-hook*",
     "*unbound-variable-hook* functions are called when an unbound variable is encountered, passed (hook "
     "'variable)."},
    {&zv_scheme::missing_close_paren_hook, "(make-hook)", "*missing-close-paren-hook*",
     "*missing-close-paren-hook* functions are called when the reader thinks a close paren is missing"},
    {&zv_scheme::load_hook, "(make-hook 'name)", "*load-hook*",
     "*load-hook* functions are invoked by load, passing the to-be-loaded filename as (hook 'name)"},
    {&zv_scheme::autoload_hook, "(make-hook 'name 'file)", "*autoload-hook*",
     "*autoload-hook* functions are invoked by autoload, passing the to-be-autoloaded filename as (hook 'name) and "
     "(hook 'file))"},
    {&zv_scheme::error_hook, "(make-hook 'type 'data)", "*error-hook*",
     "*error-hook* functions are called in the error handler, passed (hook 'type) and (hook 'data)."},
    {&zv_scheme::read_error_hook, "(make-hook 'type 'data)", "*read-error-hook*",
     "*read-error-hook* functions are called by the reader if it is unhappy, passing the current program string as "
     "(hook 'data)."},
    {&zv_scheme::rootlet_redefinition_hook, "(make-hook 'name 'value)", "*rootlet-redefinition-hook*",
     "*rootlet-redefinition-hook* functions are called when a top-level variable's value is changed, (hook 'name "
     "'value)."},
    {&zv_scheme::let_temp_hook, "(make-hook 'type 'data)", nullptr, nullptr},
};
} // namespace

// Needs the built-in table and the syntax forms in place, because the texts call functions such as
// complex, apply and dilambda while they are evaluated. The order of the texts is the order of
// definition.
[[maybe_unused]] static void eval_startup_scheme_source(zv_scheme *sc) {
  // The value of each text is dropped: the texts matter for the definitions they leave behind.
  for (const char *text : startup_scheme_source) zv_eval_c_string(sc, text);
}

/* Each hook is stored in its field as soon as it is made, so it is reachable. */
[[maybe_unused]] static void make_startup_hooks(zv_scheme *sc) {
  // Runs after eval_startup_scheme_source, since each maker text calls make-hook, which the sixth
  // of those definitions provides.
  for (const hook_row &h : startup_hooks) {
    sc->*(h.field) = zv_eval_c_string(sc, h.maker);
    // A hook with a name becomes a constant: programs change its function list through
    // hook-functions and do not rebind the variable. The record field and the constant hold the
    // same hook, so functions added through the variable are seen through the field too.
    if (h.name) zv_define_constant_with_documentation(sc, h.name, sc->*(h.field), h.doc);
  }
}

/* ---- process-wide tables ---- */

static bool already_inited = false;

// Fills the tables that belong to the process and not to one interpreter. zv_init calls it every
// time, and already_inited, read and written under init_lock, makes the second and later
// interpreters skip the work.
static void init_process_tables(void) {
  // Has to stay ahead of the lock below: called with init_lock held, it would try to take the same
  // mutex a second time.
  init_bare_process_tables(); /* takes init_lock itself */
  pthread_mutex_lock(&init_lock);
  // The test is made with the lock held. Two threads starting interpreters together are thus put
  // in order: the second waits, then finds the flag set and the tables complete.
  if (!already_inited) {
    init_display_functions();
    init_printer_tables();
    init_format_tables();
    init_length_functions();
    init_equals();
    init_hash_maps();
    init_c_function_tables();
    init_fx_function();
    init_closure_paths();
    init_form_checkers();
    init_zv_let_immutable_field();
    // Set after the last table is filled and before the unlock, so a thread that sees true also
    // sees finished tables.
    already_inited = true;
  }
  pthread_mutex_unlock(&init_lock);
}

/* ---- syntax forms ---- */

namespace {
// The kind decides which marks init_syntax puts on a form, and where: on the syntax object, or on
// both the builtin value and the symbol. PLAIN_SYNTAX adds none.
enum syntax_kind : uint8_t { PLAIN_SYNTAX, COPY_ARGS_SYNTAX, DEFINER_SYNTAX, BINDER_SYNTAX };

// One special form: what make_syntax needs, the kind that selects its marks, and the record field
// that keeps its symbol for quick comparison elsewhere.
struct syntax_row {
  const char *name;
  syntax_kind kind;
  // The operation a form begins with. For cond this is OP_COND, whose checker validates the form;
  // check_cond then stores a more specific operation in that form, so its later runs skip the
  // check.
  opcode_t op;
  // These bound the number of arguments after the form's name. The row for if has 2 and 3: a test,
  // a true branch and at most one false branch.
  int32_t min_args, max_args; /* max -1: no limit */
  zv_pointer zv_scheme::*field;
  const char *help;
};

// To add a form, add its row here, a symbol field in the record and an opcode, and raise the count
// asserted below. The kind needs care, since a binder or definer listed as plain would get no mark
// at all.
const syntax_row syntax_table[] = {
    {"quote", PLAIN_SYNTAX, OP_QUOTE, 1, 1, &zv_scheme::quote_symbol,
     "(quote obj) returns obj unevaluated.  'obj is an abbreviation for (quote obj)."},
    {"if", PLAIN_SYNTAX, OP_IF, 2, 3, &zv_scheme::if_symbol,
     "(if expr true-stuff optional-false-stuff) evaluates expr, then if it is true, evaluates true-stuff; otherwise, "
     "if optional-false-stuff exists, it is evaluated."},
    {"when", PLAIN_SYNTAX, OP_WHEN, 2, -1, &zv_scheme::when_symbol,
     "(when expr ...) evaluates expr, and if it is true, evaluates each form in its body, returning the value of the "
     "last"},
    {"unless", PLAIN_SYNTAX, OP_UNLESS, 2, -1, &zv_scheme::unless_symbol,
     "(unless expr ...) evaluates expr, and if it is false, evaluates each form in its body, returning the value of "
     "the last"},
    {"begin", PLAIN_SYNTAX, OP_BEGIN, 0, -1, &zv_scheme::begin_symbol,
     "(begin ...) evaluates each form in its body, returning the value of the last one"},
    {"set!", PLAIN_SYNTAX, OP_SET, 2, 2, &zv_scheme::set_symbol,
     "(set! variable value) sets the value of variable to value."},
    {"cond", COPY_ARGS_SYNTAX, OP_COND, 1, -1, &zv_scheme::cond_symbol,
     "(cond (expr clause...)...) is like if..then.  Each expr is evaluated in order, and if one is not #f, the "
     "associated clauses are evaluated, whereupon cond returns."},
    {"and", COPY_ARGS_SYNTAX, OP_AND, 0, -1, &zv_scheme::and_symbol,
     "(and expr expr ...) evaluates each of its arguments in order, quitting (and returning #f) as soon as one of "
     "them returns #f.  If all are non-#f, it returns the last value."},
    {"or", COPY_ARGS_SYNTAX, OP_OR, 0, -1, &zv_scheme::or_symbol,
     "(or expr expr ...) evaluates each of its arguments in order, quitting as soon as one of them is not #f.  If "
     "all are #f, or returns #f."},
    {"case", PLAIN_SYNTAX, OP_CASE, 2, -1, &zv_scheme::case_symbol,
     "(case val ((key...) clause...)...) looks for val in the various lists of keys, and if a match is found (via "
     "eqv?), the associated clauses are evaluated, and case returns."},
    {"macroexpand", PLAIN_SYNTAX, OP_MACROEXPAND, 1, 1, &zv_scheme::macroexpand_symbol,
     "(macroexpand macro-call) returns the result of the expansion phase of evaluating the macro call."},
    {"let-temporarily", PLAIN_SYNTAX, OP_LET_TEMPORARILY, 2, -1, &zv_scheme::let_temporarily_symbol,
     "(let-temporarily ((var value)...) . body) sets each var to its new value, evals body, then returns each var "
     "to its original value."},
    {"define", DEFINER_SYNTAX, OP_DEFINE, 2, -1, &zv_scheme::define_symbol,
     "(define var val) assigns val to the variable (symbol) var.  (define (func args) ...) is shorthand for (define "
     "func (lambda args ...))"},
    {"define*", DEFINER_SYNTAX, OP_DEFINE_STAR, 2, -1, &zv_scheme::define_star_symbol,
     "(define* (func args) ...) defines a function with optional/keyword arguments."},
    {"define-constant", DEFINER_SYNTAX, OP_DEFINE_CONSTANT, 2, -1, &zv_scheme::define_constant_symbol,
     "(define-constant var val) defines var to be a constant (it can't be set or bound), with the value val."},
    {"define-macro", DEFINER_SYNTAX, OP_DEFINE_MACRO, 2, -1, &zv_scheme::define_macro_symbol,
     "(define-macro (mac args) ...) defines mac to be a macro."},
    {"define-macro*", DEFINER_SYNTAX, OP_DEFINE_MACRO_STAR, 2, -1, &zv_scheme::define_macro_star_symbol,
     "(define-macro* (mac args) ...) defines mac to be a macro with optional/keyword arguments."},
    {"define-expansion", DEFINER_SYNTAX, OP_DEFINE_EXPANSION, 2, -1, &zv_scheme::define_expansion_symbol,
     "(define-expansion (mac args) ...) defines mac to be a read-time macro."},
    {"define-expansion*", DEFINER_SYNTAX, OP_DEFINE_EXPANSION_STAR, 2, -1, &zv_scheme::define_expansion_star_symbol,
     "(define-expansion* (mac args) ...) defines mac to be a read-time macro*."},
    {"define-bacro", DEFINER_SYNTAX, OP_DEFINE_BACRO, 2, -1, &zv_scheme::define_bacro_symbol,
     "(define-bacro (mac args) ...) defines mac to be a bacro."},
    {"define-bacro*", DEFINER_SYNTAX, OP_DEFINE_BACRO_STAR, 2, -1, &zv_scheme::define_bacro_star_symbol,
     "(define-bacro* (mac args) ...) defines mac to be a bacro with optional/keyword arguments."},
    {"let", BINDER_SYNTAX, OP_LET, 2, -1, &zv_scheme::let_symbol,
     "(let ((var val)...) ...) binds each variable to its initial value, then evaluates its body,returning the value "
     "of the last form.  The let variables are local to it, and are not available for use until all have been "
     "initialized."},
    {"let*", BINDER_SYNTAX, OP_LET_STAR, 2, -1, &zv_scheme::let_star_symbol,
     "(let* ((var val)...) ...) binds each variable to its initial value, then evaluates its body, returning the "
     "value of the last form.  The let* variables are local to it, and are available immediately."},
    {"letrec", BINDER_SYNTAX, OP_LETREC, 2, -1, &zv_scheme::letrec_symbol,
     "(letrec ((var (lambda ...)))...) is like let, but var can refer to itself in its value (i.e. you can define "
     "local recursive functions)"},
    {"letrec*", BINDER_SYNTAX, OP_LETREC_STAR, 2, -1, &zv_scheme::letrec_star_symbol,
     "(letrec* ((var val))...) is like letrec, but successive bindings are handled as in let*"},
    {"do", BINDER_SYNTAX, OP_DO, 2, -1, &zv_scheme::do_symbol,
     "(do (vars...) (loop control and return value) ...) is a do-loop."},
    {"lambda", BINDER_SYNTAX, OP_LAMBDA, 2, -1, &zv_scheme::lambda_symbol, "(lambda args ...) returns a function."},
    {"lambda*", BINDER_SYNTAX, OP_LAMBDA_STAR, 2, -1, &zv_scheme::lambda_star_symbol,
     "(lambda* args ...) returns a function; the args list can have default values, the parameters themselves can "
     "be accessed via keywords."},
    {"macro", BINDER_SYNTAX, OP_MACRO, 2, -1, &zv_scheme::macro_symbol, "(macro args ...) defines an unnamed macro."},
    {"macro*", BINDER_SYNTAX, OP_MACRO_STAR, 2, -1, &zv_scheme::macro_star_symbol,
     "(macro* args ...) defines an unnamed macro with optional/keyword arguments."},
    {"bacro", BINDER_SYNTAX, OP_BACRO, 2, -1, &zv_scheme::bacro_symbol, "(bacro args ...) defines an unnamed bacro."},
    {"bacro*", BINDER_SYNTAX, OP_BACRO_STAR, 2, -1, &zv_scheme::bacro_star_symbol,
     "(bacro* args ...) defines an unnamed bacro with optional/keyword arguments."},
    {"with-let", BINDER_SYNTAX, OP_WITH_LET, 1, -1, &zv_scheme::with_let_symbol,
     "(with-let let ...) evaluates its body in the environment let."},
    {"with-baffle", BINDER_SYNTAX, OP_WITH_BAFFLE, 0, -1, &zv_scheme::with_baffle_symbol,
     "(with-baffle ...) evaluates its body in a context that blocks re-entry via call/cc."},
};
// Ties the table to its expected size, so a row dropped or added by accident stops the build.
static_assert(sizeof(syntax_table) / sizeof(syntax_table[0]) == 34, "34 syntax forms");
} // namespace

// Makes the syntax object of each row, keeps its symbol in the record and sets the marks of its
// kind. It runs first in init_rootlet, so the forms exist before any built-in function is
// registered.
static void init_syntax(zv_scheme *sc) {
  for (const syntax_row &r : syntax_table) {
    zv_pointer syn = make_syntax(sc, r.name, r.op, r.min_args, r.max_args, r.help);
    zv_pointer sym = syn->object.syn.symbol;
    // Code elsewhere uses these fields directly, and with_let_symbol is read again just after this
    // loop, so the row for with-let must be present.
    sc->*(r.field) = sym;
    switch (r.kind) {
    case COPY_ARGS_SYNTAX:
      // cond, and, and or carry this mark. feed_to looks at it: a receiver that has it gets a
      // fresh argument list from cons, while an unmarked one gets the list from set_plist_1.
      set_flag(syn, T_COPY_ARGS);
      break;
    case DEFINER_SYNTAX:
      // The mark goes on the value in the builtin slot as well as on the symbol, so a definer can
      // be recognised from either one.
      set_flag(slot_value(builtin_slot(sym)), T_SYNTAX_DEFINER);
      set_flag(sym, T_DEFINER);
      break;
    case BINDER_SYNTAX:
      // As for definers, both the builtin value and the symbol are marked, here with the same
      // flag.
      set_flag(slot_value(builtin_slot(sym)), T_BINDER);
      set_flag(sym, T_BINDER);
      break;
    case PLAIN_SYNTAX:
      break;
    }
  }
  // The symbol's local slot is pointed at its global slot, so both lead to the same binding.
  // Together with the immutable mark this keeps with-let meaning the syntax form.
  set_local_slot(sc->with_let_symbol, global_slot(sc->with_let_symbol));
  set_immutable(sc->with_let_symbol);
}

/* ---- signatures ---- */

static bool is_signature_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

/* One entry of a signature text at *pos: a name, #t, or a parenthesized union. */
static zv_pointer signature_entry(zv_scheme *sc, const char *text, size_t *pos) {
  // Reads one entry and moves *pos past it. The caller stops at blanks and at a closing
  // parenthesis itself, so an entry starts on some other character and at least one character is
  // consumed, which keeps the caller's loop moving.
  size_t i = *pos;
  // A union such as (string? symbol?) becomes a list of its two symbols, while a bare name becomes
  // the symbol itself.
  if (text[i] == '(') {
    i++;
    // Room for sixteen names. Scanning goes on past that number without storing, so *pos still
    // ends after the whole union.
    zv_pointer names[16];
    int n = 0;
    while (text[i] && text[i] != ')') {
      if (is_signature_blank(text[i])) {
        i++;
        continue;
      }
      size_t start = i;
      while (text[i] && text[i] != ')' && !is_signature_blank(text[i])) i++;
      // The name is a slice of the text with no terminator of its own, so its length is passed
      // along.
      if (n < 16) names[n++] = make_symbol(sc, text + start, zv_int(i - start));
    }
    // The inner loop also stops at the end of the text, so the parenthesis is skipped only if it
    // is there; stepping further would leave the string.
    if (text[i] == ')') i++;
    *pos = i;
    // The list is made at its final length n and then filled in place, so an empty union gives an
    // empty list and the filling loop does not run.
    zv_pointer lst = permanent_list(sc, n);
    zv_pointer p = lst;
    for (int k = 0; k < n; k++, p = cdr(p)) set_car(p, names[k]);
    return lst;
  }
  size_t start = i;
  while (text[i] && text[i] != ')' && !is_signature_blank(text[i])) i++;
  *pos = i;
  // Exactly the two characters #t give the true constant. A longer name that starts the same way
  // is interned as a symbol.
  if (i - start == 2 && text[start] == '#' && text[start + 1] == 't') return sc->T;
  return make_symbol(sc, text + start, zv_int(i - start));
}

// Turns a signature text into a list, whose tail may loop. With "(a b c)" and cycle 1, three pairs
// are made, the second is remembered as cycle_pair, and the third's cdr is set to it, so the list
// reads a, b, c, b, c and so on. With cycle 2 the last pair points to itself and c repeats for
// ever.
zv_pointer signature_from_text(zv_scheme *sc, const char *text, int cycle) {
  zv_pointer entries[32];
  int n = 0;
  // The outer parenthesis is optional: a text without one is read from its first character.
  size_t i = (text[0] == '(') ? 1 : 0;
  // Reading stops at the end of the text, at the outer closing parenthesis or after 32 entries,
  // the size of the array.
  while (text[i] && text[i] != ')' && n < 32) {
    if (is_signature_blank(text[i])) {
      i++;
      continue;
    }
    entries[n++] = signature_entry(sc, text, &i);
  }
  zv_pointer lst = permanent_list(sc, n);
  // last and cycle_pair start as nil, which is not a pair, so an empty signature or a cycle index
  // past the end fails the test after the loop.
  zv_pointer p = lst, last = sc->nil, cycle_pair = sc->nil;
  for (int k = 0; k < n; k++, p = cdr(p)) {
    set_car(p, entries[k]);
    if (k == cycle) cycle_pair = p;
    last = p;
  }
  // A negative cycle asks for a plain list. An index of n or more also leaves the list plain,
  // because no pair was remembered. Code that walks a result with a valid cycle must not expect to
  // reach nil.
  if (cycle >= 0 && is_pair(last) && is_pair(cycle_pair)) set_cdr(last, cycle_pair);
  return lst;
}

/* ---- the built-in table ---- */

static zv_pointer row_signature(zv_scheme *sc, const builtin_row &r) {
  // Null means the function gets no signature, and the definers and the dilambda case are handed
  // that null or test for it.
  if (!r.signature) return nullptr;
  // init_rootlet fills the shared fields before it walks the table, so rows with the same
  // signature can use one list. A field that is still empty falls through to building the row's
  // own list.
  if (r.shared_signature && sc->*(r.shared_signature)) return sc->*(r.shared_signature);
  return signature_from_text(sc, r.signature, r.cycle);
}

/* The marks that registration puts on some functions and symbols once they exist. */
static void mark_definer_function(zv_scheme *sc, const char *name) {
  // The function must be registered already: the next line takes its value from the builtin slot.
  // The function and its symbol get different flags, T_FUNC_DEFINER and T_DEFINER.
  zv_pointer sym = make_symbol(sc, name);
  set_flag(slot_value(builtin_slot(sym)), T_FUNC_DEFINER);
  set_flag(sym, T_DEFINER);
}

// Runs after the whole built-in table, because many marks go on function values that exist only
// once their rows are defined. Some flags belong to the symbol and others to the function, so
// check which one a new name needs.
static void mark_registered_functions(zv_scheme *sc) {
  for (const char *name : {"curlet", "varlet", "cutlet", "provide", "eval", "eval-string", "apply"})
    mark_definer_function(sc, name);
  // unlet gets the treatment init_syntax gives with-let: the local slot is the global slot and the
  // symbol is immutable.
  for (const char *name : {"unlet"}) {
    zv_pointer sym = make_symbol(sc, name);
    set_local_slot(sym, global_slot(sym));
    set_immutable(sym);
  }
  for (const char *name : {"let-ref", "let-set!", "apply-values", "list-values"})
    set_immutable(make_symbol(sc, name));
  // These marks are on the symbols. The division sign is in the float list below but not here,
  // since dividing two integers can give a ratio: (/ 1 2) is not an integer.
  for (const char *name : {"+", "-", "*", "min", "max", "quotient", "remainder", "modulo", "random", "abs",
                           "magnitude"})
    set_flag(make_symbol(sc, name), T_ALL_INTEGER);
  for (const char *name : {"+", "-", "*", "/", "min", "max", "random", "exp", "abs", "magnitude", "sin", "cos", "tan",
                           "sinh", "cosh", "tanh"})
    set_flag(make_symbol(sc, name), T_ALL_FLOAT);
  set_flag(make_symbol(sc, "vector"), T_SETTER);
  // Unlike the arithmetic marks, this one goes on the function found in the global binding, so it
  // follows the function and not the name.
  for (const char *name : {"call-with-input-string", "call-with-input-file", "call-with-output-string",
                           "call-with-output-file", "with-input-from-string", "with-input-from-file",
                           "with-output-to-string", "with-output-to-file", "assoc", "member", "sort!",
                           "call-with-exit", "for-each", "map", "dynamic-wind", "catch", "throw", "error",
                           "apply-values"})
    set_flag(global_value(sc, make_symbol(sc, name)), T_SCOPE_SAFE);
  // These four are also in the list above, so their functions end up with both marks.
  for (const char *name : {"assoc", "member", "for-each", "map"})
    set_flag(global_value(sc, make_symbol(sc, name)), T_MAYBE_SAFE);
}

// Registers one row by the definer it names. The cases that bind a name leave its symbol in sym
// for the store at the end; the unbound case attaches its function elsewhere and returns early.
static void define_builtin_row(zv_scheme *sc, const builtin_row &r) {
  zv_pointer sym = nullptr;
  switch (r.definer) {
  case BUILTIN_SAFE:
    sym = zv_define_typed_function(sc, r.name, r.body, r.required, r.optional, r.rest, r.help, row_signature(sc, r));
    break;
  case BUILTIN_SEMISAFE:
    sym = zv_define_semisafe_typed_function(sc, r.name, r.body, r.required, r.optional, r.rest, r.help,
                                            row_signature(sc, r));
    break;
  case BUILTIN_UNSAFE:
    sym = zv_define_unsafe_typed_function(sc, r.name, r.body, r.required, r.optional, r.rest, r.help,
                                          row_signature(sc, r));
    break;
  // A boolean function takes the type it tests, its marker and its simple form from the row. The
  // required and rest columns are not passed on, so values put there have no effect.
  case BUILTIN_BOOL:
    sym = define_bool_function(sc, r.name, r.body, r.optional, r.help, row_signature(sc, r), int32_t(r.type),
                               r.marker, r.simple, r.setter);
    break;
  // This definer takes no signature, so one written in such a row is ignored; the same holds for
  // the macro case below.
  case BUILTIN_PLAIN:
    sym = zv_define_function(sc, r.name, r.body, r.required, r.optional, r.rest, r.help);
    break;
  case BUILTIN_C_MACRO:
    sym = zv_define_macro(sc, r.name, r.body, r.required, r.optional, r.rest, r.help);
    break;
  case BUILTIN_DILAMBDA: {
    /* as a host's dilambda: the unbound setter is named "[set-" name "]".
     * The getter's signature is made once the getter is bound, so that a
     * collection while binding cannot take the fresh list. */
    zv_pointer get = zv_dilambda(sc, r.name, r.body, r.required, r.optional, r.setter, r.setter_required,
                                 r.setter_optional, r.help);
    zv_pointer signature = row_signature(sc, r);
    if (signature) c_function_set_signature(get, signature);
    // zv_dilambda hands back the getter and not a symbol, so the symbol is looked up by name for
    // the store at the end.
    sym = make_symbol(sc, r.name);
    break;
  }
  // The function is made but its own name is not bound in the rootlet. The target says where it
  // goes: a record field, the setter of a variable or the setter of another function.
  case BUILTIN_UNBOUND: {
    zv_pointer f = zv_make_function(sc, r.name, r.body, r.required, r.optional, r.rest, r.help);
    switch (r.target) {
    case BUILTIN_TARGET_FIELD:
      sc->*(r.target_field) = f;
      break;
    case BUILTIN_TARGET_VARIABLE_SETTER: {
      /* set_setter also flags the slot and symbol, so set! calls it */
      set_setter(sc, make_symbol(sc, r.target_name), f);
      break;
    }
    case BUILTIN_TARGET_FUNCTION_SETTER: {
      // The target function has to come from an earlier row. If it is not found, or is not a C
      // function, no setter is attached and no error is raised, so row order matters here.
      zv_pointer g = global_value(sc, make_symbol(sc, r.target_name));
      if (g && has_c_proc(g)) c_function_set_setter(g, f);
      break;
    }
    case BUILTIN_TARGET_BOUND:
      break;
    }
    // Leaves before the symbol store below, so symbol_field has no effect in an unbound row.
    return;
  }
  case BUILTIN_NUM_DEFINERS:
    return;
  }
  // Rows without a symbol field are simply bound; the others keep their symbol in the record,
  // where C++ code can reach it without a search by name.
  if (r.symbol_field && sym) sc->*(r.symbol_field) = sym;
}

/* A library variable with documentation, kept in field. */
static void define_library_variable(zv_scheme *sc, const char *name, zv_pointer value, const char *doc,
                                    zv_pointer zv_scheme::*field) {
  // A null doc selects the plain definer. Both return the new symbol, which is kept if the caller
  // names a field.
  zv_pointer sym = doc ? zv_define_variable_with_documentation(sc, name, value, doc) : zv_define_variable(sc, name, value);
  if (field) sc->*field = sym;
}

/* The features present at start-up, in the order they are provided; the
 * platform and compiler names come from the compiler's own predefined macros. */
static const char *const startup_features[] = {
    "zv", "zv-10.0", "ratio", "overflow-checks", "system-extras", "complex-numbers", "history", "autoload",
    "aligned",
#if defined(__linux__)
    "linux",
#elif defined(__APPLE__)
    "osx",
#elif defined(__FreeBSD__)
    "freebsd",
#elif defined(__OpenBSD__)
    "openbsd",
#elif defined(__NetBSD__)
    "netbsd",
#elif defined(_WIN32)
    "windows",
#endif
#if defined(__clang__)
    "clang",
#endif
#if defined(__GNUC__)
    "gcc",
#endif
};

/* Each feature goes on the front of the global *features*, so the list runs
 * from the last provided to the first. */
static void init_features(zv_scheme *sc) {
  // Clang normally defines __GNUC__ as well as its own macro, so a Clang build provides both
  // names. On Linux that makes *features* begin gcc, clang, linux, aligned. The variable must
  // exist by now; init_rootlet defines it during the table walk.
  for (const char *name : startup_features) zv_provide(sc, name);
}

/* Getter/setter pairs of the built-ins. */
static void init_setters(zv_scheme *sc) {
  // These fields hold the functions themselves, not their symbols, so the table must have been
  // registered before this runs.
  sc->vector_set_function = global_value(sc, make_symbol(sc, "vector-set!"));
  sc->list_set_function = global_value(sc, make_symbol(sc, "list-set!"));
  sc->hash_table_set_function = global_value(sc, make_symbol(sc, "hash-table-set!"));
  sc->let_set_function = global_value(sc, make_symbol(sc, "let-set!"));
  sc->string_set_function = global_value(sc, make_symbol(sc, "string-set!"));
  for (const char *name : {"vector-set!", "list-set!", "hash-table-set!", "let-set!", "string-set!", "byte-vector-set!",
                           "set-car!", "set-cdr!", "set-current-input-port", "set-current-output-port",
                           "set-current-error-port"})
    set_flag(make_symbol(sc, name), T_SETTER);
  // byte-vector-set! and string-set! are in both lists and carry both marks; the int and float
  // vector setters get just this one.
  for (const char *name : {"byte-vector-set!", "int-vector-set!", "float-vector-set!", "string-set!"})
    set_flag(make_symbol(sc, name), T_SAFE_SETTER);
  // Getter first, setter second. A pair lets set! work on a call of the getter: (set! (car x) 1)
  // uses set-car!.
  static const char *const pairs[][2] = {
      {"current-input-port", "set-current-input-port"}, {"current-output-port", "set-current-output-port"},
      {"current-error-port", "set-current-error-port"}, {"car", "set-car!"},
      {"cdr", "set-cdr!"},                              {"hash-table-ref", "hash-table-set!"},
      {"vector-ref", "vector-set!"},                    {"float-vector-ref", "float-vector-set!"},
      {"int-vector-ref", "int-vector-set!"},            {"byte-vector-ref", "byte-vector-set!"},
      {"list-ref", "list-set!"},                        {"let-ref", "let-set!"},
      {"string-ref", "string-set!"}};
  for (const auto &p : pairs) zv_function_set_setter(sc, p[0], p[1]);
}

// Fills the rootlet in dependency order: syntax, else and the keywords, then shared signatures,
// the built-in table, and last the marks, features and setters that need the functions to exist.
// zv_init calls it under guard_entry, after the heap, symbol table and ports are ready.
void init_rootlet(zv_scheme *sc) {
  init_syntax(sc);
  /* else: bound to itself; its initial binding holds #t */
  zv_pointer else_slot = make_permanent_slot(sc, sc->else_symbol, sc->else_symbol);
  // With else bound to itself, a cond clause that starts with else has a test value other than #f
  // and is chosen. check_case_else also relies on it: it accepts a symbol whose value is the else
  // symbol.
  set_global_slot(sc->else_symbol, else_slot);
  set_builtin_slot(sc->else_symbol, make_permanent_slot(sc, sc->else_symbol, sc->T));
  sc->allow_other_keys_keyword = zv_make_keyword(sc, "allow-other-keys");
  sc->rest_keyword = zv_make_keyword(sc, "rest");
  sc->if_keyword = zv_make_keyword(sc, "if");
  sc->readable_keyword = zv_make_keyword(sc, "readable");
  sc->display_keyword = zv_make_keyword(sc, "display");
  sc->write_keyword = zv_make_keyword(sc, "write");
  sc->temp3 = sc->nil;
  init_owlet(sc);
  init_prepackaged_errors(sc);
  // Collections can happen from here on, so a new object must be reachable from the record or a
  // binding before the next allocation.
  sc->gc_off = false;

  // Done before the table walk because row_signature reads these fields; done later, each row
  // would build a separate list.
  for (const builtin_shared_signature &s : builtin_shared_signatures)
    sc->*(s.field) = signature_from_text(sc, s.signature, s.cycle);

  /* the library variables the table's setters attach to come first where
   * their setters are defined */
  for (const builtin_row &r : builtin_table) {
    // set_setter needs its variable, so a variable is defined when the walk reaches the row that
    // attaches a setter to it, just before that row is handled. A new variable with such a setter
    // needs its own branch here unless it is defined earlier.
    if (r.definer == BUILTIN_UNBOUND && r.target == BUILTIN_TARGET_VARIABLE_SETTER) {
      if (strcmp(r.target_name, "*features*") == 0)
        define_library_variable(sc, "*features*", sc->nil,
                                "list of currently available features ('complex-numbers, etc)",
                                &zv_scheme::features_symbol);
      else if (strcmp(r.target_name, "*load-path*") == 0)
        init_load_path(sc); /* *load-path* and *cload-directory* */
      else if (strcmp(r.target_name, "*libraries*") == 0)
        define_library_variable(sc, "*libraries*", sc->nil, "list of currently loaded libraries (libc.scm, etc)",
                                &zv_scheme::libraries_symbol);
      else if (strcmp(r.target_name, "*#readers*") == 0) {
        define_library_variable(sc, "*#readers*", sc->nil, "list of current reader macros", nullptr);
        // The slot is kept instead of the symbol, so a new value stored in *#readers* is seen
        // through this field without a lookup.
        sc->sharp_readers = global_slot(make_symbol(sc, "*#readers*"));
      }
    }
    define_builtin_row(sc, r);
  }
  sc->load_path_symbol = make_symbol(sc, "*load-path*");
  sc->cload_directory_symbol = make_symbol(sc, "*cload-directory*");
  {
    // Makes autoload the setter of *autoload*. Both are table rows, so the link waits until the
    // walk is over, and it is skipped if either is missing.
    zv_pointer autoload = global_value(sc, make_symbol(sc, "autoload"));
    zv_pointer loader = global_value(sc, make_symbol(sc, "*autoload*"));
    if (autoload && loader && has_c_proc(loader)) c_function_set_setter(loader, autoload);
  }
  mark_registered_functions(sc);
  init_features(sc);
  init_autoload_table(sc);
  sc->let_ref_fallback_symbol = make_symbol(sc, "let-ref-fallback");
  sc->let_set_fallback_symbol = make_symbol(sc, "let-set-fallback");
  init_setters(sc);
}

/* ---- zv_init ---- */

extern "C" zv_scheme *zv_init(void) {
  // Number parsing and printing in the C library follow this locale category, and some locales
  // write a comma for the decimal point. The call affects the whole process, including the host
  // program.
  setlocale(LC_NUMERIC, "C");
  init_process_tables();

  zv_scheme *sc = allocate_scheme_record();
  // The caller gets null when there is no record to fill. The process tables stay in place, and a
  // later call finds them done.
  if (!sc) return nullptr;
  sc->longjmp_ok = false;
  sc->last_error_line = -1;
  sc->stop_at_error = true;
  sc->format_depth = -1;
  // let_file_name treats an index above the top as unknown. With -1 even index 0 is above it, so
  // no file name is reported before one is recorded.
  sc->file_names_top = -1;
  sc->alloc_opt_func_cells = nullptr;
  sc->alloc_opt_func_k = OPT_FUNCS_PER_BLOCK; /* the first registration takes a block */
  // The steps from here build on each other: nil and the other constants first, then the heap, the
  // stacks and the symbol table. Later steps store these constants and intern names, so moving one
  // up can make it read fields that are not set.
  init_unique_constants(sc);
  init_collection_lists(sc);
  init_heap(sc);
  init_scratch(sc);
  init_protection_and_stacks(sc);
  init_symbol_table(sc);
  init_safe_lists(sc);
  init_history(sc);
  // run_body pushes this operation for the rest of a body, so it must be valid before any Scheme
  // code runs. This value is the one for a record with no begin hook.
  sc->begin_op = OP_BEGIN_NO_HOOK;
  sc->loop_ticks = LOOP_UPDATE_PASSES;
  sc->zv_call_line = -1;
  sc->profile_prefix = sc->F;

  /* the record's symbol fields that start-up and registration fill */
  intern_symbol_fields(sc);

  init_unentry(sc);
  init_circle_info(sc);
  init_format_data(sc);
  // The global bindings need their let before init_rootlet adds syntax and functions to it.
  make_rootlet(sc);
  init_standard_ports(sc);

  /* switches the collector on; the C definers it calls share one jump
   * point rather than each taking one of its own */
  guard_entry(sc, [=] { init_rootlet(sc); });

  {
    // The position in this array becomes the index in open_input_function_choices, so the order is
    // part of the meaning and must match the code that indexes it.
    static const char *const choices[5] = {"read", "read-char", "read-line", "peek-char", "char-ready?"};
    for (int i = 0; i < 5; i++) sc->open_input_function_choices[i] = make_symbol(sc, choices[i]);
  }
  sc->bignum_precision = 128;
  zv_set_default_random_state(sc, zv_int(clock()), 1675393560);
  zv_define_constant(sc, "pi", real_pi);
  sc->pi_symbol = make_symbol(sc, "pi");
  init_singletons(sc);
  init_type_to_typers(sc);
  init_signatures(sc);
  init_choosers(sc);
  init_opt_functions(sc);
  {
    /* (3 45 80 45 #t): the elements are shared small integers, and each new
     * pair is stored at once, so a collection between conses keeps the list */
    zv_pointer items[5] = {small_ints[3], small_ints[45], small_ints[80], small_ints[45], sc->T};
    sc->stacktrace_defaults = sc->nil;
    // Runs backwards because cons adds at the front: #t goes on first, giving (#t), then 45 gives
    // (45 #t), and 3 goes on last.
    for (int i = 4; i >= 0; i--) sc->stacktrace_defaults = cons(sc, items[i], sc->stacktrace_defaults);
  }
  /* history stays off while start-up evaluates its own definitions */
  zv_set_history_enabled(sc, false);
  {
    // make-rectangular is bound to the very function that complex names, so there is one body and
    // one signature for both.
    zv_pointer complex_fn = global_value(sc, make_symbol(sc, "complex"));
    if (complex_fn) zv_define_variable(sc, "make-rectangular", complex_fn);
  }
  // Placed after the built-ins, choosers and optimizer tables, since evaluating these texts uses
  // the full evaluator. The hooks on the next line need make-hook from here.
  eval_startup_scheme_source(sc);
  make_startup_hooks(sc);
  make_zv_let(sc);
  // Turned back on once the start-up definitions and hooks are done, so a program's history does
  // not begin with them.
  zv_set_history_enabled(sc, true);
  init_zv_let(sc);
  init_unlet(sc);
  // Start-up evaluation may leave its last let and form in these registers. Clearing them lets the
  // next evaluation start at top level; code that walks outward from curlet, as g_function does,
  // stops at once because nil is not a let.
  sc->curlet = sc->nil;
  sc->code = sc->nil;
  /* every C function made from here on is a host's */
  sc->first_host_class = sc->f_class + 1;
  // The host owns the record from here on and gives it back through zv_free.
  return sc;
}

/* ---- zv_free ---- */

extern "C" void zv_free(zv_scheme *sc) {
  // A null record is accepted, so a host may pass on a failed zv_init result without testing it.
  if (!sc) return;
  /* a hook abandoned by a jump would leave this record in the handler's state */
  restore_unbound_variable_hook(sc);
  // Buffered output is written while the port and the heap still exist. A record without a
  // standard output port skips this.
  if (sc->standard_output) zv_flush_output_port(sc, sc->standard_output);
  // Keeps a collection from starting while the tables are being released, when it could walk
  // structures that are already gone.
  sc->gc_off = true;
  // These four release what hangs off the record and read their pointers from it, so they must
  // come before the last call. sc must not be used after that call, nor may any Scheme object that
  // came from its heap.
  free_autoload_names(sc);
  free_format_data(sc);
  free_circle_info(sc);
  free_profile_info(sc);
  free_bare_scheme(sc); /* closes the file ports still open, frees the heap and the record */
}
